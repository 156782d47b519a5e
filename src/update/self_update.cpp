#include "update/self_update.h"

namespace ostrel::self_update {

namespace {

// A path cut into directory (with its trailing separator), stem and suffix. The
// suffix is the last extension with its dot; a name that starts or ends with its only
// dot has none (".profile", "name.").
struct PathParts {
    std::string_view dir;
    std::string_view stem;
    std::string_view suffix;
};

PathParts split(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    const size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
    PathParts parts{path.substr(0, name_start), path.substr(name_start), {}};
    const size_t dot = parts.stem.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < parts.stem.size()) {
        parts.suffix = parts.stem.substr(dot);
        parts.stem = parts.stem.substr(0, dot);
    }
    return parts;
}

bool ends_with_tag(std::string_view stem) {
    return stem.size() >= NEW_TAG.size() && stem.substr(stem.size() - NEW_TAG.size()) == NEW_TAG;
}

}  // namespace

std::string new_exe_path(std::string_view exe_path) {
    const PathParts parts = split(exe_path);
    if (parts.stem.empty()) return "";
    return std::string(parts.dir).append(parts.stem).append(NEW_TAG).append(parts.suffix);
}

bool is_new_instance(std::string_view exe_path) { return ends_with_tag(split(exe_path).stem); }

std::string original_exe_path(std::string_view exe_path) {
    const PathParts parts = split(exe_path);
    if (!ends_with_tag(parts.stem)) return std::string(exe_path);
    std::string_view stem = parts.stem.substr(0, parts.stem.size() - NEW_TAG.size());
    return std::string(parts.dir).append(stem).append(parts.suffix);
}

}  // namespace ostrel::self_update
