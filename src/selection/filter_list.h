#pragma once
// Edits of the saved filter list by position, as the filters window makes them. Each
// edit says what must follow it: nothing, storing the list, or storing it and drawing
// the feed again because what it shows may have changed.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"

namespace ostrel::filters {

enum class EditEffect { nothing, store, store_and_rebuild };

// Characters of a sentence that name a filter added without a name.
inline constexpr size_t DEFAULT_NAME_CHARS = 24;

// Appends an active filter. The sentence is trimmed; an empty one adds nothing. An
// empty (trimmed) name becomes the sentence's first DEFAULT_NAME_CHARS characters.
EditEffect add_rule(Json& filters, std::string_view name, std::string_view sentence);

// Switches the filter at `i` on or off.
EditEffect set_active(Json& filters, size_t i, bool active);

// The name becomes `name` trimmed, or stays when that is empty; the sentence becomes
// `sentence` exactly as given, empty included. The feed changes only when the filter
// is active.
EditEffect save_rule(Json& filters, size_t i, std::string_view name, std::string_view sentence);

// Removes the filter at `i`; the ones after it move up by one.
EditEffect delete_rule(Json& filters, size_t i);

// Puts `rule` back at `i` (at the end when the list is shorter now): the undo of a
// delete. A `rule` that is not a record changes nothing.
EditEffect insert_rule(Json& filters, size_t i, const Json& rule);

}  // namespace ostrel::filters
