/*
 * Parses the signed number between the sign and "%"; any malformed input gives 0.
 */
#include "audio/speech_engine.h"

#include <charconv>

namespace ostrel::audio {

int rate_percent(std::string_view rate) {
    if (rate.size() < 3 || (rate.front() != '+' && rate.front() != '-') || rate.back() != '%') return 0;
    int value = 0;
    const char* first = rate.data() + 1;
    const char* last = rate.data() + rate.size() - 1;
    const auto [end, error] = std::from_chars(first, last, value);
    // The digits must fill that span exactly: "+4x%" gives 0, as does a number too large for an
    // int.
    if (error != std::errc() || end != last) return 0;
    return rate.front() == '-' ? -value : value;
}

}  // namespace ostrel::audio
