#pragma once
// Topics: the relay's taxonomy of thematic tags, the tags of an item and the user's
// selection. Pure functions over records; entries that are not records or have no
// text `id` are skipped throughout.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "relay/records.h"
#include "util/json.h"

namespace ostrel::topics {

// One taxonomy entry: {"id", "label", "label_en"?, "label_es"?, "default_on"?,
// "is_financial"?, "parent"?}. A taxonomy is a list of them in the relay's order.
using TopicTag = Json;

// The built-in taxonomy, used when none is cached.
inline const Json MIN_FALLBACK = Json::array({Json::object({
    {"id", "economia"},
    {"label", "Impacto Econômico"},
    {"default_on", true},
    {"is_financial", true},
})});

// The entry's label in the active language; "" for anything that is not a record.
std::string tag_label(const Json& entry);

// Ids of the entries with `default_on` / `is_financial` true, in taxonomy order.
std::vector<std::string> tag_defaults(const Json& taxonomy);
std::vector<std::string> tag_financial_ids(const Json& taxonomy);

// The item's tag ids: the non-empty texts of a `tags` list, or the pieces of a
// comma-separated `tags` text; none for any other value.
std::vector<std::string> item_tag_ids(const feed::NewsItem& item);

// An untagged item is financial; a tagged one when one of its ids is financial.
bool item_is_financial(const feed::NewsItem& item, const std::vector<std::string>& fin_ids);

// An untagged item is allowed while a financial topic is selected; a tagged one
// when one of its ids is selected (flat: a parent does not select its children).
bool item_allowed(const feed::NewsItem& item, const std::vector<std::string>& selected,
                  const std::vector<std::string>& fin_ids);

bool has_financial_selected(const std::vector<std::string>& selected, const std::vector<std::string>& fin_ids);

// Roots (depth 0) in taxonomy order, each followed by its children (depth 1). An
// entry whose parent is missing is a root; grandchildren are not listed.
std::vector<std::pair<TopicTag, int>> tag_display_order(const Json& taxonomy);

// A stored list (the user chose before) limited to the taxonomy's ids, in stored
// order; with nothing stored (not a list), the taxonomy's defaults.
std::vector<std::string> resolve_selected(const Json& taxonomy, const Json& stored);

// The topic selection in force: a taxonomy, its financial ids and the selected ids.
struct TopicState {
    Json taxonomy;
    std::vector<std::string> fin_ids;
    std::vector<std::string> selected;
};

// Puts a taxonomy in force: `tax` when it is a non-empty list, else MIN_FALLBACK;
// the selection is resolve_selected over it and the stored selection, so ids that
// vanished are ignored and, before the user's first choice, new defaults apply.
TopicState apply_taxonomy(const Json& tax, const Json& stored_selected);

// The taxonomy of a tags reply, worth caching and putting in force: its `tags` when
// that is a non-empty list; nullopt for a failed fetch or any other reply.
std::optional<Json> fetched_taxonomy(const std::optional<Json>& reply);

// The selection after a tick (appended unless already there) or an untick (removed).
std::vector<std::string> toggle_selected(std::vector<std::string> selected, const std::string& id, bool ticked);

}  // namespace ostrel::topics
