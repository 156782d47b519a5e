/*
 * Reads and writes the taxonomy cache file that sits in the configuration file's directory.
 */
#include "selection/taxonomy_cache.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "storage/config.h"

namespace ostrel::selection {

std::string taxonomy_cache_path(const std::string& config_path) {
    return platform::path_text(platform::fs_path(config_path).parent_path() / "topics_taxonomy.json");
}

Json load_taxonomy_cache(const std::string& path, const Json& legacy) {
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    // A missing or unreadable file falls back to the legacy copy.
    if (!in) return legacy;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parse_json(text.str());
    // Text that does not parse, or parses to anything but a list, also falls back to legacy.
    return parsed && parsed->is_array() ? *parsed : legacy;
}

bool save_taxonomy_cache(const std::string& path, const Json& taxonomy) { return config::save(path, taxonomy); }

}  // namespace ostrel::selection
