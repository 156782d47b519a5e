#pragma once
// The text zoom of the feed and the search results: a percentage of the base text size,
// changed in steps, kept between a smallest and a largest size and saved in the
// configuration as a whole number ("zoom").
#include "util/json.h"

namespace ostrel::feedview::zoom {

inline constexpr const char* CONFIG_KEY = "zoom";
inline constexpr int MIN_PERCENT = 70;
inline constexpr int MAX_PERCENT = 200;
inline constexpr int DEFAULT_PERCENT = 100;
inline constexpr int STEP_PERCENT = 10;

// What a zoom key asks for.
enum class Step { IN, OUT, RESET };

// `percent` within [MIN_PERCENT, MAX_PERCENT].
int clamp(int percent);

// The zoom after `step` from `percent`: in and out go to the next multiple of the step
// above or below (so an odd value falls back onto the steps), within the bounds; reset
// gives the default.
int next(int percent, Step step);

// The stored value: a whole number within the bounds; anything else (absent, text, a
// fraction, out of bounds) gives the default.
int from_stored(const Json& value);

}  // namespace ostrel::feedview::zoom
