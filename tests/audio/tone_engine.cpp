/*
 * Renders test speech as constant-level stereo WAV files sized from each text's tone length,
 * logging every render attempt under a lock.
 */
#include "tone_engine.h"

#include "audio/wav_file.h"

namespace ostrel::testing {

std::size_t ToneEngine::frames_of(const std::string& text) const {
    // For example, 300 ms at 48000 Hz gives 14400 frames; tones_.at throws for a text that has no
    // tone.
    return static_cast<std::size_t>(rate_) * static_cast<std::size_t>(tones_.at(text).ms) / 1000;
}

bool ToneEngine::render(const std::string& text, const std::string&, std::string_view, const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // The attempt is logged before the failure check, so failed texts still show in
        // rendered().
        rendered_.push_back(text);
    }
    if (failing_.count(text) != 0 || tones_.count(text) == 0) return false;
    // Two samples per frame, one for each channel.
    const std::vector<int16_t> samples(frames_of(text) * 2, tones_.at(text).level);
    return audio::write_wav(path, samples, rate_, 2);
}

std::vector<std::string> ToneEngine::rendered() const {
    std::lock_guard lock(mutex_);
    return rendered_;
}

}  // namespace ostrel::testing
