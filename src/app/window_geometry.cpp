/*
 * Reads and writes the saved window place as JSON and decides where it reopens. parse accepts each
 * of x, y, w and h only through coordinate, which takes whole numbers within MAX_COORDINATE, then
 * requires positive sizes and an optional boolean maximized. place compares how much of the saved
 * rectangle each screen covers with the rectangle's own area, and otherwise centres it on the
 * primary screen.
 */
#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostrel::window_geometry {

namespace {

// Large unsigned values are rejected before being read as long long. Floats must be finite and
// whole: 12.0 gives 12, while 12.5, NaN or infinity give nullopt.
std::optional<int> coordinate(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    double value = 0;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<unsigned long long>() > MAX_COORDINATE) return std::nullopt;
        value = static_cast<double>(it->get<long long>());
    } else if (it->is_number_float()) {
        value = it->get<double>();
        if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The bound applies to both signs (-1000000 passes, -1000001 does not), so the cast to int
    // cannot overflow.
    if (std::fabs(value) > MAX_COORDINATE) return std::nullopt;
    return static_cast<int>(value);
}

// Computed in 64 bits: 1'000'000 by 1'000'000 would overflow int.
std::int64_t area(const Rect& r) { return static_cast<std::int64_t>(r.w) * r.h; }

// The area of the overlap of two rectangles.
std::int64_t overlap(const Rect& a, const Rect& b) {
    // Example: a at x 0, w 100 and b at x 50, w 100 give min(100, 150) - max(0, 50) = 50.
    const std::int64_t w = std::min<std::int64_t>(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const std::int64_t h = std::min<std::int64_t>(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // A zero or negative extent on either axis means the rectangles do not meet.
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::optional<Saved> parse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto x = coordinate(value, "x");
    const auto y = coordinate(value, "y");
    const auto w = coordinate(value, "w");
    const auto h = coordinate(value, "h");
    // A missing or malformed coordinate, or a zero or negative size, rejects the whole value.
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    Saved saved{.rect = {*x, *y, *w, *h}};
    // An absent key keeps maximized false; a non-boolean value rejects everything.
    if (const auto it = value.find("maximized"); it != value.end()) {
        if (!it->is_boolean()) return std::nullopt;
        saved.maximized = it->get<bool>();
    }
    return saved;
}

Json to_json(const Saved& saved) {
    return Json{{"x", saved.rect.x},
                {"y", saved.rect.y},
                {"w", saved.rect.w},
                {"h", saved.rect.h},
                {"maximized", saved.maximized}};
}

Rect place(const Rect& saved, const std::vector<Rect>& screens, const Rect& primary) {
    const auto shown = [&](const Rect& screen) {
        return static_cast<double>(overlap(saved, screen)) >= MIN_VISIBLE_SHARE * static_cast<double>(area(saved));
    };
    // The area check keeps a zero-area rectangle from passing with 0 >= 0. Example: an 800x600
    // window with a 200x600 strip on a screen overlaps 120000, which equals 0.25 x 480000, so it
    // is kept.
    if (area(saved) > 0 && std::any_of(screens.begin(), screens.end(), shown)) return saved;
    // The max with 1 keeps clamp's bounds ordered even when the primary screen reports zero size.
    const int w = std::clamp(saved.w, 1, std::max(primary.w, 1));
    const int h = std::clamp(saved.h, 1, std::max(primary.h, 1));
    // Example: primary 0,0,1920x1080 and w 800 give x = (1920 - 800) / 2 = 560.
    return Rect{primary.x + (primary.w - w) / 2, primary.y + (primary.h - h) / 2, w, h};
}

}  // namespace ostrel::window_geometry
