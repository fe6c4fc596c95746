// The tray's image: the shipped icon file, then the next candidate, then one white pixel.
#include <gtest/gtest.h>

#include "../support/temp_dir.hpp"
#include "shell/tray_icon.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

const fs::path kShippedIcon = fs::path(VAM_SOURCE_DIR) / "icons" / "icon.ico";

TEST(TrayIcon, TheShippedIconIsReadAtTheTraySize) {
    // The build puts it beside the program, which is where the tray looks first.
    ASSERT_TRUE(fs::exists(fs::path(VAM_APP_PATH).parent_path() / shell::kTrayIconFile));
    testing::TempDir dir("icon");
    auto icon = shell::load_tray_icon({dir / "missing.ico", kShippedIcon});
    ASSERT_TRUE(icon.image);
    EXPECT_FALSE(icon.load_error) << *icon.load_error;
    EXPECT_EQ(gdk_pixbuf_get_width(icon.image.get()), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon.image.get()), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.image.get()));
}

TEST(TrayIcon, WithoutAReadableFileItIsOneWhitePixelAndTheLastErrorIsKept) {
    testing::TempDir dir("icon");
    testing::write_file(dir / "broken.ico", "not an icon");
    auto icon = shell::load_tray_icon({dir / "broken.ico", dir / "missing.ico"});
    ASSERT_TRUE(icon.image);
    ASSERT_TRUE(icon.load_error);
    EXPECT_NE(icon.load_error->find("missing.ico"), std::string::npos) << *icon.load_error;
    ASSERT_EQ(gdk_pixbuf_get_width(icon.image.get()), 1);
    ASSERT_EQ(gdk_pixbuf_get_height(icon.image.get()), 1);
    const guchar* px = gdk_pixbuf_get_pixels(icon.image.get());
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vam::test
