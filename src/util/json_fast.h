#pragma once
// A fast path for the JSON of stream data lines and relay replies. It reads the common
// shapes (objects, arrays, strings with escapes, whole and decimal numbers, literals)
// straight into ordered JSON, and leaves everything unusual — and every error — to
// nlohmann's parser, so the result is always exactly what parse_json gives.
#include <optional>
#include <string_view>

#include "util/json.h"

namespace ostrel {

// Arrays and objects nest at most this deep in a document from the relay ("[[1]]" is 2
// deep). A deeper document is refused whole: walking it would need a deep stack.
inline constexpr int MAX_JSON_DEPTH = 64;

// An object of more members than this is read by the fast path alone: a document that
// needs nlohmann's parser (an error, an unusual number) and holds one is refused, as
// that parser's time grows with the square of an ordered object's members.
inline constexpr size_t MAX_FALLBACK_MEMBERS = 1000;

// Why a text gave no value.
enum class JsonFault { none, malformed, too_deep, too_wide };

// Same result as parse_json(text) for documents nested at most MAX_JSON_DEPTH deep: the
// value, or nullopt when `text` is not one JSON value, nests deeper, or is left to
// nlohmann's parser with an object of more than MAX_FALLBACK_MEMBERS (`fault`, when given,
// says which). Objects of any size are read in linear time.
std::optional<Json> parse_json_fast(std::string_view text, JsonFault* fault = nullptr);

// Whether the arrays and objects of `text` nest deeper than `limit`, brackets inside
// strings not counted. Reads the text once, whether or not it is well-formed JSON.
bool nests_deeper(std::string_view text, int limit = MAX_JSON_DEPTH);

// Whether an object of `text` has more than `limit` members (counted by its commas),
// brackets inside strings not counted. Reads the text once, well-formed or not.
bool has_object_wider(std::string_view text, size_t limit);

}  // namespace ostrel
