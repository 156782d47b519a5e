#pragma once
// A fast path for the JSON of stream data lines and relay replies. It reads the common
// shapes (objects, arrays, strings with escapes, whole and decimal numbers, literals)
// straight into ordered JSON, and leaves everything unusual — and every error — to
// nlohmann's parser, so the result is always exactly what parse_json gives.
#include <optional>
#include <string_view>

#include "util/json.h"

namespace ostrel::feed {

// Same result as parse_json(text): the value, or nullopt when `text` is not one JSON
// value.
std::optional<Json> parse_json_fast(std::string_view text);

}  // namespace ostrel::feed
