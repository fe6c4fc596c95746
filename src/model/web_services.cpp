#include "model/web_services.hpp"

namespace vam {

std::string json_write_mod_ids_request(const BatchModsRequest& r) {
    return json_write(to_json(r));
}

void json_field_component_status(Json& object, ComponentStatus s) {
    object["status"] = to_json(s);
}

}  // namespace vam

// The codecs of the records declared in web_services.hpp, compiled here only.
VAM_WEB_SERVICE_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_WEB_SERVICE_ENUMS(VAM_ENUM_INSTANTIATE)
