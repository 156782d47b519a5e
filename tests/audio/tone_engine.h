#pragma once
// A speech engine for tests: every text becomes a WAV file of one constant level, at
// the mixer's own format, so the output shows which text played, in which order and
// for how long. Texts can be made to fail.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/speech_engine.h"

namespace ostrel::testing {

class ToneEngine : public audio::SpeechEngine {
  public:
    struct Tone {
        int16_t level;
        int ms;
    };

    ToneEngine(int rate, std::map<std::string, Tone> tones, std::set<std::string> failing = {})
        : rate_(rate), tones_(std::move(tones)), failing_(std::move(failing)) {}

    std::string_view file_suffix() const override { return ".wav"; }
    bool render(const std::string& text, const std::string& voice, std::string_view rate,
                const std::string& path) override;

    // The texts rendered so far, in order (failures included).
    std::vector<std::string> rendered() const;
    std::size_t frames_of(const std::string& text) const;

  private:
    int rate_;
    std::map<std::string, Tone> tones_;
    std::set<std::string> failing_;
    mutable std::mutex mutex_;
    std::vector<std::string> rendered_;
};

}  // namespace ostrel::testing
