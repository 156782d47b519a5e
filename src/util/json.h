#pragma once
// JSON as the client holds it: ordered objects, so records keep every member and
// its order (config.json is written back in the order it was read).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

using Json = nlohmann::ordered_json;

// Plain text form of a value: strings as they are, integers in decimal digits,
// other numbers in their shortest exact form, true/false as "True"/"False",
// null as "", lists and objects as compact JSON.
std::string text_of(const Json& value);

// Falsy values in the relay's sense: absent/null, false, 0, "", [] and {}.
bool is_falsy(const Json& value);
inline bool truthy(const Json& value) { return !is_falsy(value); }

// Member `key` of `record` as text; "" when `record` is not an object or the member
// is absent or null.
std::string field_text(const Json& record, std::string_view key);

// Parses JSON without throwing; nullopt when the text is not one JSON value.
std::optional<Json> parse_json(std::string_view text);

}  // namespace ostrel
