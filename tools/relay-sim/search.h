#pragma once
// The relay's history search. Understands what the search help teaches: terms (all
// must match, whole words), "exact phrases", wildcards (Space*, *coin), field prefixes
// (titulo:, corpo:, tag:, fonte:, ativo: and their English and Spanish names) and a
// period ("últimas 2h", "últimos 4 dias", "30 min", "de 16h às 21h", "4PM as 9PM",
// "last 2h"); without a period it searches the last 24 hours.
#include <string>
#include <vector>

#include "sim_util.h"
#include "util/json.h"

namespace ostrel::sim {

// The reply: `items` (newest first, at most `limit`, without article text), `count`
// (all matches), `period` (as understood) and `query` (as received, trimmed).
Json search(const std::vector<Json>& history, const std::string& query, int limit, TimePoint now);

}  // namespace ostrel::sim
