#pragma once
// The main window's place between runs: its size, position and maximised state, saved
// in the configuration ("window_geometry": an object with x, y, w, h and maximized), and
// where a saved place opens among the screens present now.
#include <optional>
#include <vector>

#include "util/json.h"

namespace ostrel::window_geometry {

inline constexpr const char* CONFIG_KEY = "window_geometry";
// A saved place must show at least this share of the window (in area) on one screen.
inline constexpr double MIN_VISIBLE_SHARE = 0.25;
// Coordinates and sizes beyond this are not a place any screen has: the value is corrupt.
inline constexpr int MAX_COORDINATE = 1'000'000;

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

struct Saved {
    Rect rect;
    bool maximized = false;
    bool operator==(const Saved&) const = default;
};

// The stored value: x, y, w and h whole numbers (w and h above 0), maximized a truth
// value (false when absent); nullopt for anything else.
std::optional<Saved> parse(const Json& value);
Json to_json(const Saved& saved);

// Where a window saved at `saved` opens: there when one of `screens` (their available
// areas) shows enough of it; otherwise centred on `primary`, no larger than it.
Rect place(const Rect& saved, const std::vector<Rect>& screens, const Rect& primary);

}  // namespace ostrel::window_geometry
