/*
 * Implements the topic rules over raw JSON taxonomy entries, with entry_id deciding which entries
 * count in the list functions. Flags are read with truthy, so the financial ids and the default
 * selection follow from the taxonomy alone. Items are gated by their non-empty tag ids against the
 * selected and financial id lists, and untagged items are tied to the financial selection.
 * tag_display_order builds the two-level list the topics window shows. apply_taxonomy combines the
 * fallback taxonomy, the financial ids and resolve_selected into one state.
 */
#include "selection/topics.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "i18n/i18n.h"
#include "util/unicode.h"

namespace ostrel::topics {

namespace {

// The entry's id, or nullptr when the entry is skipped.
const std::string* entry_id(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    auto it = entry.find("id");
    // An empty text id counts as absent, so {"id": ""} is skipped just like an entry with no id.
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return nullptr;
    }
    // Points into the entry itself, so it is valid only while the taxonomy lives unchanged.
    return &it->get_ref<const std::string&>();
}

bool flag(const Json& entry, const char* key) {
    auto it = entry.find(key);
    // A missing key counts as false; a present one is judged by truthy.
    return it != entry.end() && truthy(*it);
}

std::vector<std::string> ids_with_flag(const Json& taxonomy, const char* key) {
    std::vector<std::string> ids;
    if (!taxonomy.is_array()) return ids;
    for (const auto& entry : taxonomy) {
        const std::string* id = entry_id(entry);
        // Kept in taxonomy order; a duplicated id carrying the flag is listed twice.
        if (id != nullptr && flag(entry, key)) ids.push_back(*id);
    }
    return ids;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool any_in(const std::vector<std::string>& ids, const std::vector<std::string>& set) {
    // True when any of ids is found in set; false when either list is empty.
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return contains(set, id); });
}

}  // namespace

std::string tag_label(const Json& entry) {
    if (!entry.is_object()) return "";
    const std::string lang = i18n::get_lang();
    // For "pt" the plain label is used; other languages try label_<lang> first, e.g. label_en for
    // "en", skipping it when it is blank after trimming.
    if (lang != "pt") {
        auto it = entry.find("label_" + lang);
        if (it != entry.end() && it->is_string() && !unicode::trim(it->get_ref<const std::string&>()).empty()) {
            return it->get<std::string>();
        }
    }
    // Falls back to the label, then to the id itself, each only when truthy.
    for (const char* key : {"label", "id"}) {
        auto it = entry.find(key);
        if (it != entry.end() && truthy(*it)) return text_of(*it);
    }
    return "";
}

std::vector<std::string> tag_defaults(const Json& taxonomy) { return ids_with_flag(taxonomy, "default_on"); }

std::vector<std::string> tag_financial_ids(const Json& taxonomy) { return ids_with_flag(taxonomy, "is_financial"); }

std::vector<std::string> item_tag_ids(const feed::NewsItem& item) {
    std::vector<std::string> ids = item.tags;
    // Empty tag strings are dropped so they neither select an item nor mark it.
    std::erase_if(ids, [](const std::string& id) { return id.empty(); });
    return ids;
}

bool item_is_financial(const feed::NewsItem& item, const std::vector<std::string>& fin_ids) {
    const auto ids = item_tag_ids(item);
    // An item with no usable tags counts as financial: tags {"", "x"} with fin_ids {"x"} are
    // financial, and so are no tags at all.
    return ids.empty() || any_in(ids, fin_ids);
}

bool item_allowed(const feed::NewsItem& item, const std::vector<std::string>& selected,
                  const std::vector<std::string>& fin_ids) {
    const auto ids = item_tag_ids(item);
    // Untagged items follow the financial selection: they are shown only while some financial
    // topic is ticked.
    if (ids.empty()) return has_financial_selected(selected, fin_ids);
    // Flat match: a tagged item needs one of its own ids selected, so ticking a parent does not
    // admit items tagged only with a child.
    return any_in(ids, selected);
}

bool has_financial_selected(const std::vector<std::string>& selected, const std::vector<std::string>& fin_ids) {
    return any_in(selected, fin_ids);
}

std::vector<std::pair<TopicTag, int>> tag_display_order(const Json& taxonomy) {
    std::vector<std::pair<TopicTag, int>> out;
    if (!taxonomy.is_array()) return out;
    // The first pass collects the valid ids, so a parent reference can be checked before its entry
    // is placed.
    std::unordered_set<std::string> ids;
    for (const auto& entry : taxonomy) {
        if (const std::string* id = entry_id(entry)) ids.insert(*id);
    }
    std::vector<const Json*> roots;
    std::unordered_map<std::string, std::vector<const Json*>> children;
    for (const auto& entry : taxonomy) {
        if (entry_id(entry) == nullptr) continue;
        auto parent = entry.find("parent");
        // A parent that is not text, or not an id in the taxonomy, makes the entry a root:
        // {"id":"b","parent":"zz"} with no "zz" entry is listed at depth 0.
        if (parent != entry.end() && parent->is_string() && ids.count(parent->get<std::string>()) > 0) {
            children[parent->get<std::string>()].push_back(&entry);
        } else {
            roots.push_back(&entry);
        }
    }
    for (const Json* root : roots) {
        out.emplace_back(*root, 0);
        // entry_id is non-null here because only entries with ids were placed in roots.
        auto kids = children.find(*entry_id(*root));
        if (kids == children.end()) continue;
        for (const Json* child : kids->second) out.emplace_back(*child, 1);
    }
    return out;
}

std::vector<std::string> resolve_selected(const Json& taxonomy, const Json& stored) {
    // Any non-list, including the null the callers pass when nothing is stored, means the user has
    // not chosen yet.
    if (!stored.is_array()) return tag_defaults(taxonomy);
    std::unordered_set<std::string> ids;
    if (taxonomy.is_array()) {
        for (const auto& entry : taxonomy) {
            if (const std::string* id = entry_id(entry)) ids.insert(*id);
        }
    }
    std::vector<std::string> selected;
    for (const auto& value : stored) {
        // Stored order is kept; ids absent from the taxonomy are dropped, and duplicates are kept.
        if (value.is_string() && ids.count(value.get<std::string>()) > 0) {
            selected.push_back(value.get<std::string>());
        }
    }
    return selected;
}

TopicState apply_taxonomy(const Json& tax, const Json& stored_selected) {
    TopicState state;
    // A non-list or empty list is replaced by the built-in one-entry taxonomy, giving fin_ids
    // {"economia"} and, with nothing stored, the same default selection.
    state.taxonomy = tax.is_array() && !tax.empty() ? tax : MIN_FALLBACK;
    state.fin_ids = tag_financial_ids(state.taxonomy);
    state.selected = resolve_selected(state.taxonomy, stored_selected);
    return state;
}

std::optional<Json> fetched_taxonomy(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return std::nullopt;
    auto tags = reply->find("tags");
    // An empty tags list is rejected, so a blank reply neither overwrites the cache nor replaces
    // the taxonomy in force.
    if (tags == reply->end() || !tags->is_array() || tags->empty()) return std::nullopt;
    return *tags;
}

std::vector<std::string> toggle_selected(std::vector<std::string> selected, const std::string& id, bool ticked) {
    const bool present = contains(selected, id);
    // Ticking an id already present keeps a single copy; unticking removes every copy.
    if (ticked && !present) selected.push_back(id);
    if (!ticked) std::erase(selected, id);
    return selected;
}

}  // namespace ostrel::topics
