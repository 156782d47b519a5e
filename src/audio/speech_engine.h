#pragma once
// What speech playback needs from a synthesiser: render this text with this voice at
// this rate into this file, or fail.
#include <string>
#include <string_view>

namespace ostrel::audio {

class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;

    // Suffix of the files the engine writes (".wav", ".mp3"); temporary files get it.
    virtual std::string_view file_suffix() const = 0;

    // Writes the speech of `text`, read by `voice` (a voice identifier of the reading
    // plan) at `rate` ("+40%"), into the existing file `path`. Returns false on any
    // failure. Called on a producer thread, one call at a time per job.
    virtual bool render(const std::string& text, const std::string& voice, std::string_view rate,
                        const std::string& path) = 0;
};

// "+40%" gives 40, "-10%" gives -10; anything else 0.
int rate_percent(std::string_view rate);

}  // namespace ostrel::audio
