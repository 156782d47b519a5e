// The palettes: the contrast rule and every text-on-background pair of the header, the
// toolbar, the search bar and the status bar in both themes.
#include <gtest/gtest.h>

#include "ui/themes.h"

namespace themes = ostrel::themes;

namespace {

// The ratio is 1 for equal colours and 21 for black on white, and it does not depend on argument
// order; grey #757575 on white lands just above 4.5, at about 4.61.
TEST(ContrastRatio, GoesFromOneForEqualColoursToTwentyOneForBlackOnWhite) {
    EXPECT_DOUBLE_EQ(themes::contrast_ratio("#ffffff", "#ffffff"), 1.0);
    EXPECT_NEAR(themes::contrast_ratio("#000000", "#ffffff"), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(themes::contrast_ratio("#757575", "#ffffff"), themes::contrast_ratio("#ffffff", "#757575"));
    EXPECT_NEAR(themes::contrast_ratio("#757575", "#ffffff"), 4.61, 0.01);
}

// Pointers to members, so that one table of text and background fields can be read out of each
// palette that themes::palette returns.
struct Pair {
    const char* what;
    std::string themes::Palette::*fg;
    std::string themes::Palette::*bg;
};

// Each entry is a text colour drawn on a background somewhere in the UI; `what` names that place
// and is printed when the pair fails.
const Pair PAIRS[] = {
    {"title, impact label", &themes::Palette::fg, &themes::Palette::header_bg},
    {"ordinary connection status", &themes::Palette::fg_dim, &themes::Palette::header_bg},
    {"connected", &themes::Palette::connected_fg, &themes::Palette::header_bg},
    {"expired", &themes::Palette::expired_fg, &themes::Palette::header_bg},
    {"buttons, language menu", &themes::Palette::fg, &themes::Palette::btn_bg},
    {"hovered buttons", &themes::Palette::fg, &themes::Palette::btn_active},
    {"alarm and voice on", &themes::Palette::fg, &themes::Palette::pos_bg},
    {"entries", &themes::Palette::fg, &themes::Palette::feed_bg},
    {"search help", &themes::Palette::fg_dim, &themes::Palette::feed_bg},
    {"status bar", &themes::Palette::fg_dim, &themes::Palette::status_bg},
    {"journal on", &themes::Palette::switch_on_fg, &themes::Palette::status_bg},
    {"journal off", &themes::Palette::switch_off_fg, &themes::Palette::status_bg},
    {"negative label", &themes::Palette::neg_fg, &themes::Palette::neg_bg},
    {"positive label", &themes::Palette::pos_fg, &themes::Palette::pos_bg},
    {"neutral label", &themes::Palette::neu_fg, &themes::Palette::neu_bg},
    {"quote line", &themes::Palette::cot_fg, &themes::Palette::feed_bg},
    {"links", &themes::Palette::link_fg, &themes::Palette::feed_bg},
    {"topics and filters windows", &themes::Palette::fg, &themes::Palette::bg},
    {"topics window's note", &themes::Palette::fg_dim, &themes::Palette::bg},
    {"filters window's test count", &themes::Palette::link_fg, &themes::Palette::bg},
};

// Each pair in both the light and dark palettes must reach 4.5; a failure reports the theme and
// place, as in "dark: links".
TEST(Palettes, EveryTextOfTheBarsTheFeedAndTheWindowsReadsAtFourAndAHalfToOne) {
    for (const char* name : {"light", "dark"}) {
        const themes::Palette& c = themes::palette(name);
        for (const Pair& p : PAIRS) {
            EXPECT_GE(themes::contrast_ratio(c.*p.fg, c.*p.bg), 4.5) << name << ": " << p.what;
        }
    }
}

}  // namespace
