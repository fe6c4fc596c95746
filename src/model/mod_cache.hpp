#pragma once
// A mod of the mod web service as the application keeps it: the row of the mod cache and the shape
// in which mod details reach the pages.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// One `mod_storage` row. Written whole, all ten members always present, an absent optional as null.
struct CachedModData {
    std::string mod_id;  // decimal text
    std::string name;
    std::string thumbnail_url;  // empty when the mod has no logo
    std::string date_released;
    std::optional<std::string> description;
    std::optional<std::int64_t> download_count;
    std::optional<std::string> author;
    std::optional<std::string> website_url;
    std::string last_updated;  // RFC 3339 time of the release last recorded
    std::optional<std::int64_t> file_size_on_disk;
    bool operator==(const CachedModData&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::CachedModData, "CachedModData", VAM_FIELD(mod_id), VAM_FIELD(name), VAM_FIELD(thumbnail_url),
           VAM_FIELD(date_released), VAM_FIELD(description), VAM_FIELD(download_count), VAM_FIELD(author),
           VAM_FIELD(website_url), VAM_FIELD(last_updated), VAM_FIELD(file_size_on_disk));

// The records of this file; their codecs are compiled once, in mod_cache.cpp.
#define VAM_MOD_CACHE_RECORDS(X) X(vam::CachedModData)
VAM_MOD_CACHE_RECORDS(VAM_RECORD_EXTERN)
