#pragma once
// The two palettes of the window, "light" and "dark", with the same keys.
#include <string>

namespace ostrel::themes {

struct Palette {
    std::string bg, header_bg, feed_bg, status_bg, fg, fg_dim;
    std::string neg_bg, neg_fg, pos_bg, pos_fg, neu_bg, neu_fg;
    std::string cot_fg, btn_bg, btn_active, link_fg;
    // State texts on the header and the status bar, chosen per theme so that each reads
    // at 4.5:1 or more on its background: the connection label when connected or
    // expired, the journal switches when on or off.
    std::string connected_fg, expired_fg, switch_on_fg, switch_off_fg;
};

// The palette of `theme`; any name other than "dark" gives the light palette.
const Palette& palette(const std::string& theme);

// A theme name the client knows: "dark" stays, anything else becomes "light".
std::string normalize(const std::string& theme);

// The theme in force: its name and its palette.
struct Theme {
    std::string name;
    const Palette* colors;

    // The theme of a stored name (normalised).
    static Theme named(const std::string& stored);
    Theme toggled() const { return named(name == "light" ? "dark" : "light"); }
};

// The contrast ratio of two "#rrggbb" colours from their relative luminance (WCAG 2):
// 1 for equal colours up to 21 for black on white.
double contrast_ratio(const std::string& a, const std::string& b);

}  // namespace ostrel::themes
