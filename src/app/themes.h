#pragma once
// The two palettes of the window, "light" and "dark", with the same 16 keys.
#include <string>

namespace ostrel::themes {

struct Palette {
    std::string bg, header_bg, feed_bg, status_bg, fg, fg_dim;
    std::string neg_bg, neg_fg, pos_bg, pos_fg, neu_bg, neu_fg;
    std::string cot_fg, btn_bg, btn_active, link_fg;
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

// Colours of the connection label for a status kind.
inline constexpr const char* CONNECTED_FG = "#00aa44";
inline constexpr const char* EXPIRED_FG = "#ff4444";
// Journal switch colours in the status bar.
inline constexpr const char* SWITCH_ON_FG = "#22c55e";
inline constexpr const char* SWITCH_OFF_FG = "#ef4444";

}  // namespace ostrel::themes
