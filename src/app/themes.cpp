/*
 * Holds the two fixed palettes and maps a theme name to one of them; only the exact name "dark"
 * gives the dark palette.
 */
#include "app/themes.h"

namespace ostrel::themes {

namespace {
// Sixteen colours, in the declaration order of Palette's fields: bg first, link_fg last.
const Palette LIGHT{"#f5f5f5", "#ffffff", "#ffffff", "#f0f0f0", "#212121", "#757575", "#ffebee", "#c62828",
                    "#e8f5e9", "#2e7d32", "#fffde7", "#f57f17", "#9e9e9e", "#eeeeee", "#e0e0e0", "#1565c0"};
const Palette DARK{"#1c1c1e", "#2c2c2e", "#1c1c1e", "#111113", "#ebebf5", "#8e8e93", "#2d1b1e", "#ff4466",
                   "#1a2e1e", "#00ff88", "#2d2a10", "#ffcc00", "#555555", "#3a3a3c", "#4a4a4e", "#64b5f6"};
}  // namespace

const Palette& palette(const std::string& theme) { return theme == "dark" ? DARK : LIGHT; }

std::string normalize(const std::string& theme) { return theme == "dark" ? "dark" : "light"; }

Theme Theme::named(const std::string& stored) {
    const std::string name = normalize(stored);
    // The pointer refers to a namespace-scope palette, so it stays valid for the life of the
    // program.
    return Theme{name, &palette(name)};
}

}  // namespace ostrel::themes
