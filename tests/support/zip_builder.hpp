#pragma once
// Builds ZIP archives in memory for tests, with entries stored, deflated or zstd-compressed
// (method 93) and any name at all, including names a well-behaved archiver would refuse.
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vam::testing {

class ZipBuilder {
  public:
    enum Method : std::uint16_t { Store = 0, Deflate = 8, Zstd = 93 };

    ZipBuilder& add(std::string name, std::string data, Method method = Deflate) {
        entries_.push_back({std::move(name), std::move(data), method});
        return *this;
    }
    ZipBuilder& dir(std::string name) { return add(std::move(name), "", Store); }
    // An entry flagged as encrypted (traditional encryption); its bytes are stored as given.
    ZipBuilder& encrypted(std::string name, std::string data) {
        add(std::move(name), std::move(data), Store);
        entries_.back().encrypted = true;
        return *this;
    }
    // A symbolic link by Unix attributes, its target as the content.
    ZipBuilder& link(std::string name, std::string target) {
        add(std::move(name), std::move(target), Store);
        entries_.back().link = true;
        return *this;
    }

    std::string build() const {
        std::string out, central;
        for (const auto& e : entries_) {
            std::string packed = pack(e);
            auto crc = static_cast<std::uint32_t>(
                crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
            auto offset = static_cast<std::uint32_t>(out.size());
            u32(out, 0x04034b50);
            u16(out, 63);  // version needed
            u16(out, e.encrypted ? 1 : 0);
            u16(out, e.method);
            u16(out, 0);
            u16(out, 0x21);
            u32(out, crc);
            u32(out, static_cast<std::uint32_t>(packed.size()));
            u32(out, static_cast<std::uint32_t>(e.data.size()));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            u16(out, 0);
            out += e.name;
            out += packed;

            u32(central, 0x02014b50);
            u16(central, e.link ? (3 << 8) | 63 : 63);  // made by Unix for a link
            u16(central, 63);
            u16(central, e.encrypted ? 1 : 0);
            u16(central, e.method);
            u16(central, 0);
            u16(central, 0x21);
            u32(central, crc);
            u32(central, static_cast<std::uint32_t>(packed.size()));
            u32(central, static_cast<std::uint32_t>(e.data.size()));
            u16(central, static_cast<std::uint16_t>(e.name.size()));
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u32(central, e.link ? 0120777u << 16 : 0);
            u32(central, offset);
            central += e.name;
        }
        auto cd_offset = static_cast<std::uint32_t>(out.size());
        out += central;
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, static_cast<std::uint16_t>(entries_.size()));
        u16(out, static_cast<std::uint16_t>(entries_.size()));
        u32(out, static_cast<std::uint32_t>(central.size()));
        u32(out, cd_offset);
        u16(out, 0);
        return out;
    }

  private:
    struct Entry {
        std::string name, data;
        Method method;
        bool encrypted = false;
        bool link = false;
    };
    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }
    static std::string pack(const Entry& e) {
        if (e.method == Store) return e.data;
        if (e.method == Zstd) {
            std::string out(ZSTD_compressBound(e.data.size()), '\0');
            auto n = ZSTD_compress(out.data(), out.size(), e.data.data(), e.data.size(), 3);
            if (ZSTD_isError(n)) throw std::runtime_error("zstd failed");
            out.resize(n);
            return out;
        }
        z_stream z{};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib");
        std::string out(deflateBound(&z, static_cast<uLong>(e.data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
        z.avail_in = static_cast<uInt>(e.data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    std::vector<Entry> entries_;
};

}  // namespace vam::testing
