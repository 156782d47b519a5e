#pragma once
// The neural speech engine: a speech service over HTTP, reached with the widely used
// JSON request ({"input", "voice", "response_format": "mp3", "speed"}) and answering
// with the MP3 bytes. Used when the configuration names the service's address.
#include <string>

#include "audio/speech_engine.h"

namespace ostrel::audio {

struct NeuralSettings {
    std::string url;    // the full address of the speech request
    std::string key;    // sent as a bearer token when not empty; never logged
    std::string model;  // sent as "model" when not empty
    long connect_limit_s = 10;
    long read_limit_s = 10;  // no byte for this long ends the request, as for every relay request
};

class NeuralEngine : public SpeechEngine {
  public:
    explicit NeuralEngine(NeuralSettings settings) : settings_(std::move(settings)) {}

    std::string_view file_suffix() const override { return ".mp3"; }
    bool render(const std::string& text, const std::string& voice, std::string_view rate,
                const std::string& path) override;

  private:
    NeuralSettings settings_;
};

}  // namespace ostrel::audio
