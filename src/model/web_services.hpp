#pragma once
// Records of the answers of outside web services (the mod service, the release feed, the two
// community documents and the status page of the game's online services), read from the whole
// response body with json_read_text, and the one request body sent (the batch mod request).
// The mod service's keys are camel case, the supporters document's upper case.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// ---- Mod service.
struct CurseForgeLogo {
    std::string thumbnail_url;
    std::string url;
    bool operator==(const CurseForgeLogo&) const = default;
};

struct CurseForgeAuthor {
    std::string name;
    bool operator==(const CurseForgeAuthor&) const = default;
};

struct CurseForgeLinks {
    std::string website_url;
    bool operator==(const CurseForgeLinks&) const = default;
};

struct CurseForgeFile {
    std::optional<std::int64_t> file_size_on_disk;
    bool operator==(const CurseForgeFile&) const = default;
};

struct CurseForgeModData {
    std::int64_t id = 0;
    std::string name;
    std::string summary;
    std::int64_t download_count = 0;
    std::string date_created;
    std::string date_modified;
    std::string date_released;
    std::optional<CurseForgeLogo> logo;
    std::vector<CurseForgeAuthor> authors;
    CurseForgeLinks links;
    std::optional<std::vector<CurseForgeFile>> latest_files;
    bool operator==(const CurseForgeModData&) const = default;
};

struct CurseForgeModResponse {
    CurseForgeModData data;
    bool operator==(const CurseForgeModResponse&) const = default;
};

struct BatchModsResponse {
    std::vector<CurseForgeModData> data;
    bool operator==(const BatchModsResponse&) const = default;
};

struct BatchModsRequest {
    std::vector<std::int64_t> mod_ids;
    bool operator==(const BatchModsRequest&) const = default;
};

// ---- Release feed (the answer is an array of releases).
struct GitHubAsset {
    std::string name;
    std::string browser_download_url;
    bool operator==(const GitHubAsset&) const = default;
};

struct GitHubRelease {
    std::string tag_name;
    std::optional<std::string> name;
    std::optional<std::string> body;
    bool prerelease = false;
    bool draft = false;
    std::optional<std::string> published_at;
    std::vector<GitHubAsset> assets;
    bool operator==(const GitHubRelease&) const = default;
};

// The update check's answer: whether the channel's candidate release is newer than the running
// version. Notes and date only come with an available update.
struct AppUpdateInfo {
    bool available = false;
    std::string current_version;
    std::optional<std::string> latest_version;
    std::optional<std::string> body;
    std::optional<std::string> date;
    bool is_prerelease = false;
    bool operator==(const AppUpdateInfo&) const = default;
};

// ---- Community documents.
struct BetaTester {
    std::string discord_username;
    std::string display_name;
    bool operator==(const BetaTester&) const = default;
};

struct DonatorSupporter {
    std::string from;
    std::vector<std::string> message;
    bool operator==(const DonatorSupporter&) const = default;
};

struct SupportersData {
    std::string version;
    std::vector<BetaTester> beta_testers;
    std::vector<DonatorSupporter> donator_supporters;
    bool operator==(const SupportersData&) const = default;
};

// The banner address is read from "image_468x60px" and written as "image_url".
struct Sponsor {
    std::string name;
    std::string description;
    std::string url;
    std::string promo_code;
    std::string image_url;
    std::string expires_at;
    bool operator==(const Sponsor&) const = default;
};

struct AffiliatePartner {
    std::string name;
    std::string description;
    std::string url;
    std::string image_url;
    std::string promo_code;
    std::string promo_link;
    bool operator==(const AffiliatePartner&) const = default;
};

// The document spells its sponsor list "sponorships"; it is passed on as "sponsors".
struct SponsorPartnerData {
    std::vector<Sponsor> sponsors;
    std::vector<AffiliatePartner> affiliates_partners;
    bool operator==(const SponsorPartnerData&) const = default;
};

// ---- Status page.
// Names other than the first five read as Unknown (the page adds states over time).
enum class ComponentStatus {
    Operational,
    DegradedPerformance,
    PartialOutage,
    MajorOutage,
    UnderMaintenance,
    Unknown
};

struct StatusComponent {
    std::string id;
    std::string name;
    ComponentStatus status = ComponentStatus::Unknown;
    std::optional<std::string> description;
    std::optional<std::string> updated_at;
    std::optional<std::string> group_id;
    bool operator==(const StatusComponent&) const = default;
};

struct ComponentsResponse {
    std::vector<StatusComponent> components;
    bool operator==(const ComponentsResponse&) const = default;
};

// The batch request body: {"modIds":[1,2]} with no blanks.
std::string json_write_mod_ids_request(const BatchModsRequest& r);
// Sets the member "status" of a record being written.
void json_field_component_status(Json& object, ComponentStatus s);

}  // namespace vam

VAM_RECORD(vam::CurseForgeLogo, "CurseForgeLogo", vam::field("thumbnailUrl", &Self::thumbnail_url),
           VAM_FIELD(url));
VAM_RECORD(vam::CurseForgeAuthor, "CurseForgeAuthor", VAM_FIELD(name));
VAM_RECORD(vam::CurseForgeLinks, "CurseForgeLinks", vam::field("websiteUrl", &Self::website_url));
VAM_RECORD(vam::CurseForgeFile, "CurseForgeFile", vam::field("fileSizeOnDisk", &Self::file_size_on_disk));
VAM_RECORD(vam::CurseForgeModData, "CurseForgeModData", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(summary),
           vam::field("downloadCount", &Self::download_count), vam::field("dateCreated", &Self::date_created),
           vam::field("dateModified", &Self::date_modified), vam::field("dateReleased", &Self::date_released),
           VAM_FIELD(logo), VAM_FIELD(authors), VAM_FIELD(links),
           vam::field("latestFiles", &Self::latest_files));
VAM_RECORD(vam::CurseForgeModResponse, "CurseForgeModResponse", VAM_FIELD(data));
VAM_RECORD(vam::BatchModsResponse, "BatchModsResponse", VAM_FIELD(data));
VAM_RECORD(vam::BatchModsRequest, "BatchModsRequest", vam::field("modIds", &Self::mod_ids));
VAM_RECORD(vam::GitHubAsset, "GitHubAsset", VAM_FIELD(name), VAM_FIELD(browser_download_url));
VAM_RECORD(vam::GitHubRelease, "GitHubRelease", VAM_FIELD(tag_name), VAM_FIELD(name), VAM_FIELD(body),
           VAM_FIELD(prerelease), VAM_FIELD(draft), VAM_FIELD(published_at), VAM_FIELD(assets));
VAM_RECORD(vam::AppUpdateInfo, "AppUpdateInfo", VAM_FIELD(available), VAM_FIELD(current_version),
           VAM_FIELD(latest_version), VAM_FIELD(body), VAM_FIELD(date), VAM_FIELD(is_prerelease));
VAM_RECORD(vam::BetaTester, "BetaTester", VAM_FIELD(discord_username), VAM_FIELD(display_name));
VAM_RECORD(vam::DonatorSupporter, "DonatorSupporter", VAM_FIELD(from), VAM_FIELD(message));
VAM_RECORD(vam::SupportersData, "SupportersData", vam::field("VERSION", &Self::version),
           vam::field("BETA_TESTERS", &Self::beta_testers),
           vam::field("DONATOR_SUPPORTERS", &Self::donator_supporters));
VAM_RECORD(vam::Sponsor, "Sponsor", VAM_FIELD(name), VAM_FIELD(description), VAM_FIELD(url),
           VAM_FIELD(promo_code), vam::field("image_468x60px", "image_url", &Self::image_url),
           VAM_FIELD(expires_at));
VAM_RECORD(vam::AffiliatePartner, "AffiliatePartner", VAM_FIELD(name), VAM_FIELD(description), VAM_FIELD(url),
           vam::field("image_468x60px", "image_url", &Self::image_url), VAM_FIELD(promo_code),
           VAM_FIELD(promo_link));
VAM_RECORD(vam::SponsorPartnerData, "SponsorPartnerData",
           vam::field("sponorships", "sponsors", &Self::sponsors), VAM_FIELD(affiliates_partners));
VAM_ENUM_WITH_OTHER(vam::ComponentStatus, vam::ComponentStatus::Unknown, "operational",
                    "degraded_performance", "partial_outage", "major_outage", "under_maintenance", "unknown");
VAM_RECORD(vam::StatusComponent, "StatusComponent", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(status),
           VAM_FIELD(description), VAM_FIELD(updated_at), VAM_FIELD(group_id, vam::kDefault));
VAM_RECORD(vam::ComponentsResponse, "ComponentsResponse", VAM_FIELD(components));

// The records of this file; their codecs are compiled once, in web_services.cpp.
#define VAM_WEB_SERVICE_RECORDS(X) \
    X(vam::CurseForgeLogo)         \
    X(vam::CurseForgeAuthor)       \
    X(vam::CurseForgeLinks)        \
    X(vam::CurseForgeFile)         \
    X(vam::CurseForgeModData)      \
    X(vam::CurseForgeModResponse)  \
    X(vam::BatchModsResponse)      \
    X(vam::BatchModsRequest)       \
    X(vam::GitHubAsset)            \
    X(vam::GitHubRelease)          \
    X(vam::AppUpdateInfo)          \
    X(vam::BetaTester)             \
    X(vam::DonatorSupporter)       \
    X(vam::SupportersData)         \
    X(vam::Sponsor)                \
    X(vam::AffiliatePartner)       \
    X(vam::SponsorPartnerData)     \
    X(vam::StatusComponent)        \
    X(vam::ComponentsResponse)
VAM_WEB_SERVICE_RECORDS(VAM_RECORD_EXTERN)
#define VAM_WEB_SERVICE_ENUMS(X) X(vam::ComponentStatus)
VAM_WEB_SERVICE_ENUMS(VAM_ENUM_EXTERN)
