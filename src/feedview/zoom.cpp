/*
 * Keeps the zoom percentage on a grid of STEP_PERCENT within the bounds, and reads the stored
 * value back as a whole number or the default.
 */
#include "feedview/zoom.h"

#include <algorithm>
#include <cmath>

namespace ostrel::feedview::zoom {

int clamp(int percent) { return std::clamp(percent, MIN_PERCENT, MAX_PERCENT); }

int next(int percent, Step step) {
    const int current = clamp(percent);
    switch (step) {
        // Rounds down, then adds a step: 100 gives 110, an off-grid 105 gives 110, and 200 gives
        // 210, which is clamped back to 200.
        case Step::IN: return clamp((current / STEP_PERCENT + 1) * STEP_PERCENT);
        // Rounds up, then takes away a step: 100 gives 90, 105 gives 100, and 70 gives 60, which
        // is clamped back to 70.
        case Step::OUT: return clamp((current + STEP_PERCENT - 1) / STEP_PERCENT * STEP_PERCENT - STEP_PERCENT);
        case Step::RESET: break;
    }
    return DEFAULT_PERCENT;
}

int from_stored(const Json& value) {
    long long whole = 0;
    if (value.is_number_integer()) {
        // Unsigned values are capped at MAX_PERCENT + 1 before the cast, so a huge value cannot
        // wrap negative; it then fails the bounds check.
        whole = value.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                 value.get<unsigned long long>(), MAX_PERCENT + 1ULL))
                                           : value.get<long long>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // 120.0 reads as 120, but 120.5, NaN or infinity give the default; the 1e9 bound keeps the
        // cast in range.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e9) return DEFAULT_PERCENT;
        whole = static_cast<long long>(d);
    } else {
        return DEFAULT_PERCENT;
    }
    if (whole < MIN_PERCENT || whole > MAX_PERCENT) return DEFAULT_PERCENT;
    return static_cast<int>(whole);
}

}  // namespace ostrel::feedview::zoom
