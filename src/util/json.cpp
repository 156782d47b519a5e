/*
 * Reads nlohmann ordered JSON values as the relay's loosely typed records: text forms, truthiness,
 * member lookup and parsing that does not throw.
 */
#include "util/json.h"

namespace ostrel {

std::string text_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "";
        case Json::value_t::string: return value.get_ref<const std::string&>();
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        // Numbers, arrays and objects are dumped compactly (indent -1), and invalid UTF-8 inside
        // them is replaced rather than thrown on.
        default: return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

bool is_falsy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return true;
        case Json::value_t::boolean: return !value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        // Every number kind is compared as a double, so 0, 0u, 0.0 and -0.0 are all falsy.
        case Json::value_t::number_float: return value.get<double>() == 0.0;
        case Json::value_t::string: return value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary: return value.empty();
    }
    return true;
}

std::string field_text(const Json& record, std::string_view key) {
    if (!record.is_object()) {
        return "";
    }
    auto it = record.find(key);
    return it == record.end() ? std::string() : text_of(*it);
}

std::optional<Json> parse_json(std::string_view text) {
    // With exceptions off, a parse error yields a discarded value instead of throwing, and that
    // value becomes nullopt.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace ostrel
