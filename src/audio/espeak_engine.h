#pragma once
// The embedded speech engine on libespeak-ng: works offline, writes WAV files. The
// voice follows the language of the voice identifier ("pt-BR-ThalitaNeural" reads
// with espeak-ng's Brazilian Portuguese).
#include <memory>
#include <string>

#include "audio/speech_engine.h"

namespace ostrel::audio {

inline constexpr int ESPEAK_NORMAL_RATE = 175;  // words per minute

// The espeak-ng language of a voice identifier: its first two parts, lower-cased
// ("pt-BR-ThalitaNeural" -> "pt-br"); the identifier itself when it has fewer.
std::string espeak_language(std::string_view voice);

class EspeakEngine : public SpeechEngine {
  public:
    // Loads libespeak-ng and its data once per process; nullptr when that fails, with
    // the reason in `why`.
    static std::shared_ptr<EspeakEngine> load(std::string& why);

    std::string_view file_suffix() const override { return ".wav"; }
    bool render(const std::string& text, const std::string& voice, std::string_view rate,
                const std::string& path) override;

  private:
    EspeakEngine() = default;
};

}  // namespace ostrel::audio
