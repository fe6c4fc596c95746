#pragma once
// The native side of the application: the window "main" showing the pages, the tray icon and its
// menu, and the plain-text clipboard. With a display it is a GTK window with a WebKit view and an
// AppIndicator tray; without one (or with --no-window) the same operations act on their state
// alone, so every behaviour of the window and tray can be driven and observed headless.
//
// Every operation may be called from any thread; the native work runs on the main thread, which
// runs the toolkit's loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"
#include "shell/app_context.hpp"

namespace vam::shell {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kTrayTooltip = "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";

struct WindowState {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
};

// What the tray reports of its icon.
enum class TrayIconEvent { LeftPress, LeftRelease, LeftDoubleClick, Other };

// One entry of the tray menu as built.
struct TrayMenuItem {
    std::string id;     // unique in the process; empty for the separator
    std::string label;  // "Show", "Hide", "&Exit"; empty for the separator
    bool is_quit = false;
};

// One filter of a file chooser: its name and the extensions it lets through (without the dot).
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

enum class QuestionKind { Info, Warning, Error };

// A yes/no question in the desktop's message dialog.
struct Question {
    std::string title;
    std::string message;
    QuestionKind kind = QuestionKind::Info;
    std::string ok_label;      // the desktop's own "Yes" when empty
    std::string cancel_label;  // the desktop's own "No" when empty
};

// Which of the dialogs the shell can show itself: the pages ask once and show their own for the
// others, so a browser's page never sends a request that is bound to fail.
struct NativeDialogs {
    bool ask = false;   // the question
    bool open = false;  // the folder and file choosers
    bool save = false;  // the save chooser
};

// The failure of a chooser or question that no native dialog can show (headless, with no scripted
// answers). The pages recognise it and ask in the page instead, so nothing answers for the operator.
inline constexpr const char* kNoNativeDialog = "No native dialog is available";

// What the shell asks of the application.
struct ShellCallbacks {
    // A close request of a window (its close operation, or the desktop's): true lets it go on.
    std::function<bool(const std::string& label)> close_requested;
    // The tray's icon and its plain menu items (never the quit item).
    std::function<void(TrayIconEvent)> tray_icon_event;
    std::function<void(const std::string& item_id)> tray_menu_event;
    // Ends the event loop with this code: the last window closed, or the tray's quit item.
    std::function<void(int code)> exit;
    // The window's size changed (maximising and restoring among the causes); the pages follow it.
    std::function<void(const std::string& label)> window_resized;
};

class WindowShell {
  public:
    virtual ~WindowShell() = default;

    // False when the shell runs without a display.
    virtual bool is_native() const = 0;

    // Creates the window of `settings` (size, limits, visibility, decorations) with the page at `url`.
    virtual Status open_main_window(const WindowSettings& settings, const std::string& url) = 0;
    // The tray icon with its menu: "Show", "Hide", a separator, the quit item "&Exit".
    virtual Result<std::vector<TrayMenuItem>> build_tray() = 0;
    // The tray icon is built and shown by a tray host of the desktop. Without one a window hidden
    // "to the tray" could never be brought back from there.
    virtual bool tray_available() = 0;

    // Window operations by label; a window that does not exist fails with "window not found".
    virtual bool has_window(const std::string& label) = 0;
    virtual Result<WindowState> state(const std::string& label) = 0;
    virtual Status show(const std::string& label) = 0;
    virtual Status hide(const std::string& label) = 0;
    virtual Status minimize(const std::string& label) = 0;
    virtual Status unminimize(const std::string& label) = 0;
    virtual Status maximize(const std::string& label) = 0;
    virtual Status unmaximize(const std::string& label) = 0;
    virtual Status set_focus(const std::string& label) = 0;
    virtual Status start_dragging(const std::string& label) = 0;
    // A close request: it passes close_requested first, so it may leave the window open.
    virtual Status close(const std::string& label) = 0;
    // Runs a script in the window's page without waiting for its outcome.
    virtual Status eval(const std::string& label, const std::string& script) = 0;

    // Plain-text clipboard; reading one that holds no text fails.
    virtual Result<std::string> read_clipboard_text() = 0;
    virtual Status write_clipboard_text(const std::string& text) = 0;

    // The desktop's folder chooser, titled `title` and opened in `start_folder` (the desktop's own
    // start when empty); waits for the operator. None when the dialog was cancelled. Headless it
    // answers none unless a test scripted a choice, in process or by the next line of the file
    // named by kFolderAnswersVariable.
    virtual Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                           const std::string& start_folder) = 0;
    // The answer of the next headless pick_folder calls (none: cancelled); native shells ignore it.
    virtual void script_folder_choice(std::optional<std::string>) {}

    // The desktop's chooser of existing files (one, or several when `multiple`); none when
    // cancelled. Headless it takes the next line of the kFolderAnswersVariable file, paths
    // separated by tabs, and fails with kNoNativeDialog when no such file is named.
    virtual Result<std::optional<std::vector<std::string>>> pick_files(const std::string& title,
                                                                       const std::string& start,
                                                                       const std::vector<FileFilter>& filters,
                                                                       bool multiple) = 0;
    // The desktop's save chooser, proposing `default_path`; none when cancelled. Headless as
    // pick_files, one path per line.
    virtual Result<std::optional<std::string>> pick_save_path(const std::string& title,
                                                              const std::string& default_path,
                                                              const std::vector<FileFilter>& filters) = 0;
    // A yes/no question; true for yes. Headless it takes the next line ("yes" or "no") of the
    // kQuestionAnswersVariable file, "no" when the file has no more lines, and fails with
    // kNoNativeDialog when no such file is named.
    virtual Result<bool> ask(const Question& question) = 0;
    // What of the above a native dialog answers (every one, in a native shell).
    virtual NativeDialogs native_dialogs() { return {is_native(), is_native(), is_native()}; }

    // The tray as the desktop drives it: an icon event, or a chosen menu item by id (the quit
    // item ends the loop at once; other items go to tray_menu_event).
    virtual void tray_icon_action(TrayIconEvent event) = 0;
    virtual void tray_menu_action(const std::string& item_id) = 0;

    // Ends the application at once with this code; no close request is made.
    virtual void exit_app(int code) = 0;

    // The page script of the last eval per window (headless only; for tests).
    virtual std::optional<std::string> last_script(const std::string&) { return std::nullopt; }

    // Runs the toolkit loop on the calling (main) thread until quit(); `poll` runs the
    // application's own queued work and is called whenever wake() was called.
    virtual void run(std::function<void()> poll) = 0;
    virtual void wake() = 0;
    virtual void quit() = 0;
};

// Names the headless shell's answer file for the folder chooser: one answer per line, taken in
// order (an empty line cancels). For tests that drive the running application.
inline constexpr const char* kFolderAnswersVariable = "VAM_TEST_FOLDER_ANSWERS";
// The same for the question dialog: "yes" or "no" per line. Kept apart from the choosers' answers,
// so a question asked at start-up never takes a chooser's answer.
inline constexpr const char* kQuestionAnswersVariable = "VAM_TEST_QUESTION_ANSWERS";

// A chosen tray item: the quit item ends the loop at once, the others go to tray_menu_event.
void dispatch_tray_item(const std::vector<TrayMenuItem>& menu, const ShellCallbacks& callbacks,
                        const std::string& item_id);

// A shell without a display.
std::shared_ptr<WindowShell> make_headless_shell(ShellCallbacks callbacks);
// A native shell when a display can be opened (call on the main thread), else none.
std::shared_ptr<WindowShell> make_native_shell(ShellCallbacks callbacks);

}  // namespace vam::shell
