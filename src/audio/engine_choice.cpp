/*
 * Picks a speech engine from three string keys of the configuration. The neural engine is chosen
 * when tts_url is a web link and any tts_key would travel over a transport that
 * http::trusted_transport accepts; otherwise espeak-ng through EspeakEngine::load, otherwise none.
 * Each result carries a log line giving why the neural engine was passed over.
 */
#include "audio/engine_choice.h"

#include "audio/espeak_engine.h"
#include "audio/neural_engine.h"
#include "net/url.h"
#include "util/text.h"

namespace ostrel::audio {

namespace {

std::string text_key(const Json& conf, const char* key) {
    const auto found = conf.find(key);
    // A missing or non-string key counts as empty, so a numeric tts_url means no neural engine.
    if (found == conf.end() || !found->is_string()) return {};
    return std::string(trim(found->get_ref<const std::string&>()));
}

}  // namespace

EngineChoice choose_engine(const Json& conf) {
    NeuralSettings neural{text_key(conf, "tts_url"), text_key(conf, "tts_key"), text_key(conf, "tts_model")};
    const bool neural_named = !neural.url.empty();
    const bool web = neural_named && http::is_web_link(neural.url);
    // The key travels only as the update does: over https, or to this machine.
    const bool key_safe = neural.key.empty() || http::trusted_transport(neural.url);
    if (web && key_safe) {
        return {std::make_shared<NeuralEngine>(std::move(neural)),
                "Fala: motor neural por HTTP (tts_url na configuração)"};
    }
    // The reasons are checked in order: no address, an address that is not a web link, then a key
    // over an unaccepted transport.
    const std::string reason = !neural_named ? "nenhum tts_url na configuração"
                               : !web        ? "tts_url não é um endereço http(s)"
                                             : "tts_key só é enviada por https ou a um endereço local";
    std::string why;
    if (auto espeak = EspeakEngine::load(why)) return {espeak, "Fala: motor embutido espeak-ng (" + reason + ")"};
    // why was filled in by load with the library's failure.
    return {nullptr, "Fala desligada: espeak-ng indisponível (" + why + ") e " + reason};
}

}  // namespace ostrel::audio
