/*
 * Holds the two fixed palettes, picks one by theme name, and measures WCAG contrast between
 * "#rrggbb" colours. The palette values follow the order of Palette's fields, and Theme points at
 * these statics, so the pointer stays valid for the whole run.
 */
#include "ui/themes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostrel::themes {

namespace {
// The dimmed text, the state colours, the neutral label and the quote line are dark
// enough (light) or light enough (dark) to read at 4.5:1 where they are drawn.
const Palette LIGHT{"#f5f5f5", "#ffffff", "#ffffff", "#f0f0f0", "#212121", "#666666", "#ffebee",
                    "#c62828", "#e8f5e9", "#2e7d32", "#fffde7", "#b45309", "#737373", "#eeeeee",
                    "#e0e0e0", "#1565c0", "#137333", "#c62828", "#137333", "#b91c1c"};
const Palette DARK{"#1c1c1e", "#2c2c2e", "#1c1c1e", "#111113", "#ebebf5", "#9a9aa0", "#2d1b1e",
                   "#ff4466", "#1a2e1e", "#00ff88", "#2d2a10", "#ffcc00", "#8e8e93", "#3a3a3c",
                   "#4a4a4e", "#64b5f6", "#00aa44", "#ff6b6b", "#22c55e", "#ef4444"};

double channel(unsigned value) {
    const double c = value / 255.0;
    // Converts an sRGB channel to linear light: 255 gives 1.0, 0 gives 0, and values of 10 or less
    // take the straight-line branch.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const std::string& hex) {
    unsigned rgb = 0;
    // A string other than "#" followed by six characters leaves rgb at 0 and is measured as black.
    if (hex.size() == 7 && hex[0] == '#') {
        std::from_chars(hex.data() + 1, hex.data() + 7, rgb, 16);
    }
    return 0.2126 * channel((rgb >> 16) & 0xff) + 0.7152 * channel((rgb >> 8) & 0xff) + 0.0722 * channel(rgb & 0xff);
}
}  // namespace

const Palette& palette(const std::string& theme) { return theme == "dark" ? DARK : LIGHT; }

std::string normalize(const std::string& theme) { return theme == "dark" ? "dark" : "light"; }

Theme Theme::named(const std::string& stored) {
    const std::string name = normalize(stored);
    return Theme{name, &palette(name)};
}

double contrast_ratio(const std::string& a, const std::string& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 to both keeps the ratio finite for black: white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace ostrel::themes
