#pragma once
// A fast path for the JSON of stream data lines and relay replies. It reads the common
// shapes (objects, arrays, strings with escapes, whole and decimal numbers, literals)
// straight into ordered JSON, and leaves everything unusual — and every error — to
// nlohmann's parser, so the result is always exactly what parse_json gives.
#include <optional>
#include <string_view>

#include "util/json.h"

namespace ostrel::feed {

// Arrays and objects nest at most this deep in a document from the relay ("[[1]]" is 2
// deep). A deeper document is refused whole: walking it would need a deep stack.
inline constexpr int MAX_JSON_DEPTH = 64;

// Why a text gave no value.
enum class JsonFault { none, malformed, too_deep };

// Same result as parse_json(text) for documents nested at most MAX_JSON_DEPTH deep: the
// value, or nullopt when `text` is not one JSON value or nests deeper (`fault`, when
// given, says which).
std::optional<Json> parse_json_fast(std::string_view text, JsonFault* fault = nullptr);

// Whether the arrays and objects of `text` nest deeper than `limit`, brackets inside
// strings not counted. Reads the text once, whether or not it is well-formed JSON.
bool nests_deeper(std::string_view text, int limit = MAX_JSON_DEPTH);

}  // namespace ostrel::feed
