#pragma once
// The relay's topic taxonomy, kept between runs in a file of its own beside
// config.json: it is large and changes seldom, while the configuration is written
// again at every preference change.
#include <string>

#include "util/json.h"

namespace ostrel::selection {

// topics_taxonomy.json in the directory of `config_path`.
std::string taxonomy_cache_path(const std::string& config_path);

// The cached taxonomy; else `legacy` (the copy older versions kept in config.json).
Json load_taxonomy_cache(const std::string& path, const Json& legacy);

// Writes the taxonomy (owner-only, through a temporary file); whether it was saved.
bool save_taxonomy_cache(const std::string& path, const Json& taxonomy);

}  // namespace ostrel::selection
