#pragma once
// Which speech engine the client uses: the neural service when the configuration
// names its address ("tts_url", with "tts_key" and "tts_model" optional), else the
// embedded espeak-ng engine, else none (speech off for the run).
#include <memory>
#include <string>

#include "audio/speech_engine.h"
#include "util/json.h"

namespace ostrel::audio {

struct EngineChoice {
    std::shared_ptr<SpeechEngine> engine;  // null: speech is off
    std::string line;                      // which engine and why, for the log
};

EngineChoice choose_engine(const Json& conf);

}  // namespace ostrel::audio
