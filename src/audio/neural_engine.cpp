/*
 * Sends one text to the configured speech service as a JSON POST and writes the MP3 bytes of a
 * successful answer into the given file. speech_request builds the body from the model, text,
 * voice and rate. render adds the time limits and the bearer key, performs the request, and turns
 * network errors, non-2xx statuses and empty bodies into false after a warning.
 */
#include "audio/neural_engine.h"

#include <fstream>

#include "net/http.h"
#include "net/url.h"
#include "platform/platform.h"
#include "storage/applog.h"

namespace ostrel::audio {

namespace {

constexpr const char* LOGGER = "ostrel.client";

Json speech_request(const std::string& model, const std::string& text, const std::string& voice,
                    std::string_view rate) {
    Json body = Json::object();
    if (!model.empty()) body["model"] = model;
    body["input"] = text;
    body["voice"] = voice;
    body["response_format"] = "mp3";
    // The rate becomes a speed multiplier: "+40%" gives 1.4, "-10%" gives 0.9, and an unreadable
    // rate gives 1.0.
    body["speed"] = 1.0 + rate_percent(rate) / 100.0;
    return body;
}

}  // namespace

bool NeuralEngine::render(const std::string& text, const std::string& voice, std::string_view rate,
                          const std::string& path) {
    http::Request request;
    request.method = "POST";
    request.url = settings_.url;
    request.json_body = speech_request(settings_.model, text, voice, rate);
    request.connect_limit_s = settings_.connect_limit_s;
    request.read_limit_s = settings_.read_limit_s;
    if (!settings_.key.empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + settings_.key);
        request.url_allowed = http::trusted_transport;  // no redirect takes the key off https
    }

    http::Response response;
    try {
        response = http::perform(request);
    } catch (const http::NetworkError& error) {
        applog::get(LOGGER)->warn("Síntese neural falhou: {}", error.kind());
        return false;
    }
    if (response.status < 200 || response.status >= 300 || response.body.empty()) {
        applog::get(LOGGER)->warn("Síntese neural falhou: HTTP {}", response.status);
        return false;
    }
    std::ofstream out(platform::fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    // Success means the whole body was written and flushed; a file that failed to open also leaves
    // the stream false.
    return static_cast<bool>(out.flush());
}

}  // namespace ostrel::audio
