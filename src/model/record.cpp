#include "model/record.hpp"

#include <memory>

// The record codec's walk over a record's fields, for every record alike (see model/record.hpp).
namespace vam::detail {

namespace {

// Which fields a read has set so far.
class SetFlags {
  public:
    explicit SetFlags(std::size_t n) : heap_(n > kInline ? std::make_unique<bool[]>(n) : nullptr) {}
    bool& operator[](std::size_t i) { return heap_ ? heap_[i] : inline_[i]; }

  private:
    static constexpr std::size_t kInline = 64;
    bool inline_[kInline] = {};
    std::unique_ptr<bool[]> heap_;
};

void* member_of(const FieldSlot& f, void* record) {
    return f.at(record, f.desc);
}
const void* member_of(const FieldSlot& f, const void* record) {
    return f.at(const_cast<void*>(record), f.desc);
}

// An optional member marked kSkipIfNone without a value is left out of the written object.
bool skipped(const FieldSlot& f, const void* member) {
    return f.type->is_none && (f.flags & kSkipIfNone) && f.type->is_none(member);
}

// Gives the field its default; false when it has none.
bool take_default(const FieldSlot& f, void* record) {
    if (!f.has_default) return false;
    f.take_default(member_of(f, record), f.desc);
    return true;
}

// The field read under `key` (the first one, in field order); null when there is none.
const FieldSlot* field_named(const RecordLayout& l, std::string_view key, std::size_t& index) {
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        if (l.fields[i].key == key) {
            index = i;
            return &l.fields[i];
        }
    }
    return nullptr;
}

std::string short_array(const RecordLayout& l, std::size_t n) {
    const std::size_t m = l.fields.size();
    return "invalid length " + std::to_string(n) + ", expected struct " + l.name + " with " +
           std::to_string(m) + (m == 1 ? " element" : " elements");
}

// Fields that the object did not give: default, no value, or the first missing one's name.
Status complete(const RecordLayout& l, void* record, SetFlags& set) {
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const auto& f = l.fields[i];
        if (set[i] || take_default(f, record)) continue;
        if (!f.type->reset) return err(std::string("missing field `") + std::string(f.key) + "`");
        f.type->reset(member_of(f, record));
    }
    return {};
}

Status read_object(const RecordLayout& l, void* record, const Json& o) {
    SetFlags set(l.fields.size());
    for (auto it = o.begin(); it != o.end(); ++it) {
        std::size_t i = 0;
        const FieldSlot* f = field_named(l, it.key(), i);
        if (!f) continue;
        auto st = f->type->read(member_of(*f, record), it.value());
        if (!st.ok()) return st;
        set[i] = true;
    }
    return complete(l, record, set);
}

Status read_array(const RecordLayout& l, void* record, const Json& a) {
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const auto& f = l.fields[i];
        if (i >= a.size()) {
            if (!take_default(f, record)) return err(short_array(l, i));
            continue;
        }
        VAM_TRY_VOID(f.type->read(member_of(f, record), a[i]));
    }
    if (a.size() > l.fields.size())
        return err("invalid length " + std::to_string(a.size()) + ", expected fewer elements in array");
    return {};
}

Status read_text_object(const RecordLayout& l, void* record, JsonTextCursor& c) {
    c.bump();  // {
    SetFlags set(l.fields.size());
    for (bool first = true;; first = false) {
        c.skip_ws();
        if (c.peek() == '}') break;
        if (!first) c.bump();  // the comma
        VAM_TRY(std::string key, c.take_string());
        std::size_t i = 0;
        const FieldSlot* f = field_named(l, key, i);
        if (!f) {
            c.expect(':');
            c.skip_value();
            continue;
        }
        if (set[i]) return c.error_here("duplicate field `" + key + "`");
        c.expect(':');
        VAM_TRY_VOID(f->type->read_text(member_of(*f, record), c));
        set[i] = true;
    }
    auto done = complete(l, record, set);
    if (!done.ok()) return c.error_here(done.error());
    c.bump();  // }
    return {};
}

Status read_text_array(const RecordLayout& l, void* record, JsonTextCursor& c) {
    c.bump();  // [
    bool ended = false;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const auto& f = l.fields[i];
        if (!ended) {
            c.skip_ws();
            if (c.peek() == ']') {
                ended = true;
            } else if (i > 0) {
                c.bump();  // the comma
            }
        }
        if (ended) {
            if (!take_default(f, record)) return c.error_here(short_array(l, i));
            continue;
        }
        VAM_TRY_VOID(f.type->read_text(member_of(f, record), c));
    }
    c.skip_ws();
    if (c.peek() != ']') {
        c.bump();  // the comma before the value to spare
        c.skip_ws();
        return c.error_at_next(c.peek() == ']' ? "trailing comma" : "trailing characters");
    }
    c.bump();  // ]
    return {};
}

}  // namespace

Json write_record(const RecordLayout& l, const void* record) {
    Json o = Json::object();
    for (const auto& f : l.fields) {
        const void* member = member_of(f, record);
        if (skipped(f, member)) continue;
        o[f.write_key] = f.type->write(member);
    }
    return o;
}

void append_record_text(std::string& out, const RecordLayout& l, const void* record) {
    out.push_back('{');
    bool first = true;
    for (const auto& f : l.fields) {
        const void* member = member_of(f, record);
        if (skipped(f, member)) continue;
        if (!first) out.push_back(',');
        first = false;
        out += f.key_text;
        f.type->append_text(out, member);
    }
    out.push_back('}');
}

Status read_record(const RecordLayout& l, void* record, const Json& v) {
    if (v.is_object()) return read_object(l, record, v);
    if (v.is_array()) return read_array(l, record, v);
    return json_invalid_type(v, std::string("struct ") + l.name);
}

Status read_record_text(const RecordLayout& l, void* record, JsonTextCursor& c) {
    c.skip_ws();
    if (c.peek() == '{') return read_text_object(l, record, c);
    if (c.peek() == '[') return read_text_array(l, record, c);
    return c.refuse(std::string("struct ") + l.name);
}

Status read_record_document(const RecordLayout& l, void* record, std::string_view text) {
    {
        auto parsed = json_parse_value(text);
        if (!parsed.ok()) return err(parsed.take_error());
    }
    JsonTextCursor c(text);
    VAM_TRY_VOID(read_record_text(l, record, c));
    return c.finish();
}

std::vector<FieldInfo> record_field_info(const RecordLayout& l) {
    std::vector<FieldInfo> out;
    out.reserve(l.fields.size());
    for (const auto& f : l.fields) {
        FieldInfo i;
        i.key = f.key;
        i.write_key = f.write_key;
        i.array_default = f.has_default;
        i.kind = f.type->reset   ? FieldKind::Optional
                 : f.has_default ? FieldKind::Defaulted
                                 : FieldKind::Required;
        i.skip_if_none = (f.flags & kSkipIfNone) != 0;
        f.type->describe(i);
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace vam::detail
