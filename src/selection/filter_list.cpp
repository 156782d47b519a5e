/*
 * Applies edits to the saved filter list, a JSON array of {name, sentence, active} records. Edits
 * by position go through rule_at, so a stale index, a non-array list or a slot that is not a
 * record gives EditEffect::nothing and leaves the list untouched. Each function returns the effect
 * for its caller to act on.
 */
#include "selection/filter_list.h"

#include <algorithm>

#include "selection/filters.h"
#include "util/unicode.h"

namespace ostrel::filters {

namespace {

// The record at `i`, or nullptr when the position is not a record of the list (a
// window drawn before another one changed the list).
Json* rule_at(Json& filters, size_t i) {
    if (!filters.is_array() || i >= filters.size() || !filters[i].is_object()) return nullptr;
    return &filters[i];
}

}  // namespace

EditEffect add_rule(Json& filters, std::string_view name, std::string_view sentence) {
    const std::string_view text = unicode::trim(sentence);
    if (text.empty() || !filters.is_array()) return EditEffect::nothing;
    std::string_view label = unicode::trim(name);
    // first_code_points counts characters, not bytes, so a multi-byte character is never cut in
    // half.
    if (label.empty()) label = unicode::first_code_points(text, DEFAULT_NAME_CHARS);
    // The views are copied into strings here, before they are stored.
    filters.push_back(Json{{"name", std::string(label)}, {"sentence", std::string(text)}, {"active", true}});
    return EditEffect::store_and_rebuild;
}

EditEffect set_active(Json& filters, size_t i, bool active) {
    Json* rule = rule_at(filters, i);
    if (rule == nullptr) return EditEffect::nothing;
    (*rule)["active"] = active;
    return EditEffect::store_and_rebuild;
}

EditEffect save_rule(Json& filters, size_t i, std::string_view name, std::string_view sentence) {
    Json* rule = rule_at(filters, i);
    if (rule == nullptr) return EditEffect::nothing;
    const std::string_view label = unicode::trim(name);
    if (!label.empty()) (*rule)["name"] = std::string(label);
    (*rule)["sentence"] = std::string(sentence);
    // Checked after the edit, on the record as stored. An inactive filter cannot change the feed,
    // so it only needs storing.
    return is_active_rule(*rule) ? EditEffect::store_and_rebuild : EditEffect::store;
}

EditEffect delete_rule(Json& filters, size_t i) {
    if (rule_at(filters, i) == nullptr) return EditEffect::nothing;
    filters.erase(i);
    return EditEffect::store_and_rebuild;
}

EditEffect insert_rule(Json& filters, size_t i, const Json& rule) {
    if (!filters.is_array() || !rule.is_object()) return EditEffect::nothing;
    // Clamped to the current size. For example, with three filters left and i = 5, the rule is
    // appended at position 3.
    const auto at = static_cast<std::ptrdiff_t>(std::min(i, filters.size()));
    filters.insert(filters.begin() + at, rule);
    return EditEffect::store_and_rebuild;
}

}  // namespace ostrel::filters
