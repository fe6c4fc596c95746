/*
 * Trims the strings of a JSON message body in place so that each fits its own limit and the embed
 * texts together fit their shared one. Each embed text is first cut to its own limit, and only
 * then are the lengths added up and, if needed, levelled down further. Lengths and cuts go by
 * UTF-8 lead bytes, so a multi-byte character is kept whole or dropped whole. Members that are
 * absent or of an unexpected JSON type are passed over, not reported.
 */
#include "services/discord/limits.hpp"

#include <algorithm>
#include <vector>

namespace vam::discord {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx; ASCII and lead bytes do not.
bool continues_character(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts the string member `key` of `object` to `limit`, when it is there.
void cut_member(Json& object, const char* key, std::size_t limit) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return;
    const std::string& text = it->get_ref<const std::string&>();
    // `text` refers into `*it`, which works because the cut builds a separate string before the
    // assignment replaces the old one.
    if (text_characters(text) > limit) *it = cut_to_limit(text, limit);
}

Json* string_member(Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

// The texts of the embeds that count towards their common limit, each already within its own.
std::vector<Json*> embed_texts(Json& embeds) {
    // The pointers lead into `embeds` itself. They stay valid because later cuts replace values
    // and neither add nor remove members or elements.
    std::vector<Json*> out;
    const auto add = [&out](Json* text) {
        if (text) out.push_back(text);
    };
    for (auto& embed : embeds) {
        if (!embed.is_object()) continue;
        cut_member(embed, "title", kEmbedTitleLimit);
        cut_member(embed, "description", kEmbedDescriptionLimit);
        add(string_member(embed, "title"));
        add(string_member(embed, "description"));
        if (auto fields = embed.find("fields"); fields != embed.end() && fields->is_array())
            for (auto& field : *fields) {
                if (!field.is_object()) continue;
                cut_member(field, "name", kFieldNameLimit);
                cut_member(field, "value", kFieldValueLimit);
                add(string_member(field, "name"));
                add(string_member(field, "value"));
            }
        if (auto footer = embed.find("footer"); footer != embed.end() && footer->is_object()) {
            cut_member(*footer, "text", kFooterTextLimit);
            add(string_member(*footer, "text"));
        }
        if (auto author = embed.find("author"); author != embed.end() && author->is_object()) {
            cut_member(*author, "name", kAuthorNameLimit);
            add(string_member(*author, "name"));
        }
    }
    return out;
}

// Over the common limit, the longest texts are cut first: every text is held to one length, the
// largest at which all of them fit.
void fit_embeds(Json& embeds) {
    // `texts` and `lengths` share their index. With no texts the total is 0 and the function
    // returns before max_element would be dereferenced on an empty range.
    const std::vector<Json*> texts = embed_texts(embeds);
    std::vector<std::size_t> lengths;
    std::size_t total = 0;
    for (const Json* t : texts) {
        lengths.push_back(text_characters(t->get_ref<const std::string&>()));
        total += lengths.back();
    }
    if (total <= kEmbedsTotalLimit) return;
    const auto fits = [&](std::size_t cap) {
        std::size_t sum = 0;
        for (auto n : lengths) sum += std::min(n, cap);
        return sum <= kEmbedsTotalLimit;
    };
    // Binary search for the largest cap that fits. The longest length is known not to fit as a
    // cap, since it would cut nothing. Lengths 4000, 3000 and 500 end at 2750: 2750 + 2750 + 500 =
    // 6000, while 2751 gives 6002. The 500 stays untouched.
    std::size_t low = 1, high = *std::max_element(lengths.begin(), lengths.end());
    while (low < high) {
        // Rounded up: with high = low + 1, rounding down would give mid = low, and a fitting cap
        // would leave the range unchanged forever.
        const std::size_t mid = low + (high - low + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (lengths[i] > low) *texts[i] = cut_to_limit(texts[i]->get_ref<const std::string&>(), low);
}

// Recurses through action rows, whose nested components need the same cuts; the custom id is cut
// for every type.
void fit_components(Json& components) {
    constexpr int kActionRow = 1, kButton = 2, kTextInput = 4;
    for (auto& c : components) {
        if (!c.is_object()) continue;
        // A component without a type reads as 0 and takes the last branch, where absent members
        // are skipped.
        const int type = c.value("type", 0);
        cut_member(c, "custom_id", kCustomIdLimit);
        if (type == kActionRow) {
            if (auto inner = c.find("components"); inner != c.end() && inner->is_array())
                fit_components(*inner);
        } else if (type == kButton) {
            cut_member(c, "label", kButtonLabelLimit);
        } else if (type != kTextInput) {
            // The select menus.
            cut_member(c, "placeholder", kPlaceholderLimit);
            if (auto options = c.find("options"); options != c.end() && options->is_array())
                for (auto& o : *options) {
                    if (!o.is_object()) continue;
                    for (const char* key : {"label", "value", "description"})
                        cut_member(o, key, kOptionTextLimit);
                }
        }
    }
}

}  // namespace

std::size_t text_characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continues_character(c); }));
}

// The cut falls where character number count + 1 begins: for "aé…" and 2, at byte 3, after the two
// bytes of "é". The result is a view into `text` and must not outlive it.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continues_character(text[i])) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string cut_to_limit(std::string_view text, std::size_t limit) {
    if (text_characters(text) <= limit) return std::string(text);
    // Without this, limit - 1 would wrap around to the largest size and the whole text would be
    // kept, plus the mark.
    if (limit == 0) return {};
    // The mark takes one place of the limit: "abcdefg" at limit 5 becomes "abcd…".
    return std::string(first_characters(text, limit - 1)) + std::string(kCutMark);
}

Json within_message_limits(Json message) {
    if (!message.is_object()) return message;
    cut_member(message, "content", kContentLimit);
    if (auto embeds = message.find("embeds"); embeds != message.end() && embeds->is_array())
        fit_embeds(*embeds);
    if (auto components = message.find("components"); components != message.end() && components->is_array())
        fit_components(*components);
    return message;
}

Json within_response_limits(Json response) {
    if (response.is_object())
        if (auto data = response.find("data"); data != response.end() && data->is_object())
            *data = within_message_limits(std::move(*data));
    return response;
}

}  // namespace vam::discord
