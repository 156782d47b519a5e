// Texts to speak from arbitrary bytes: both planners always give a plan, and only
// the fallback plan has an empty segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audio/speech_plan.h"

namespace au = ostrel::audio;

namespace {

void check(const std::vector<au::SpeechSegment>& plan) {
    if (plan.empty()) std::abort();
    if (plan.size() > 1) {
        for (const auto& segment : plan) {
            if (segment.text.empty() || segment.voice.empty()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    check(au::plan_segments(text));
    check(au::plan_segments(text, au::TTS_VOICE_EN));
    const auto streamed = au::plan_stream_segments(text);
    check(streamed);
    if (au::plan_segments(text).size() > streamed.size()) std::abort();
    (void)au::_looks_english(text);
    return 0;
}
