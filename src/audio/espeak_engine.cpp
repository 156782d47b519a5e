/*
 * Renders text to a WAV file through libespeak-ng in synchronous mode. load initialises the
 * library once per process and caches the outcome; every later library call holds engine_lock.
 * render selects a voice from the identifier's language, sets the rate, collects samples through
 * collect_samples into a vector passed as user data, then writes them with write_wav. In a build
 * without the library, load reports why and render returns false.
 */
#include "audio/espeak_engine.h"

#ifndef OSTREL_NO_ESPEAK
#include <espeak-ng/espeak_ng.h>
#endif

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "audio/wav_file.h"
#include "platform/platform.h"
#include "storage/paths.h"

namespace ostrel::audio {

namespace {

#ifdef OSTREL_NO_ESPEAK
// A build without the library (-DOSTREL_ESPEAK=OFF): speech uses the neural service or
// stays off, and the log says why.
std::mutex& engine_lock() {
    static std::mutex lock;
    return lock;
}

// A non-empty result means failure, so load returns null.
std::string initialise() { return "biblioteca ausente nesta compilação"; }
#else
// libespeak-ng keeps global state: every call goes through this lock.
std::mutex& engine_lock() {
    static std::mutex lock;
    return lock;
}

// user_data is the vector that render passes to espeak_Synth. Returning 0 lets synthesis continue;
// a null buffer adds nothing.
int collect_samples(short* wav, int count, espeak_EVENT* events) {
    if (wav != nullptr && count > 0 && events != nullptr) {
        auto* samples = static_cast<std::vector<int16_t>*>(events->user_data);
        samples->insert(samples->end(), wav, wav + count);
    }
    return 0;
}

// The voice data laid out beside the client's own resources (<prefix>/share/espeak-ng-data,
// the Windows build's layout), or empty: the library's own place then (the Linux
// package's).
std::string shipped_voice_data() {
    // Looked for beside the folder returned by bundle_dir, in its parent.
    const auto dir = platform::fs_path(paths::bundle_dir()).parent_path() / "espeak-ng-data";
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? platform::path_text(dir) : std::string{};
}

std::string initialise() {
    const std::string shipped = shipped_voice_data();
    // The library opens its files with the system's narrow calls.
    const std::string voice_data = shipped.empty() ? shipped : platform::narrow_path(shipped);
    // An empty narrow path for a folder that exists means the library could not open it, so this
    // is reported instead of falling back to the library's default data.
    if (!shipped.empty() && voice_data.empty()) {
        return "os dados de voz em " + shipped + " estão numa pasta que a biblioteca não consegue abrir";
    }
    // Null makes the library use its own data location.
    espeak_ng_InitializePath(voice_data.empty() ? nullptr : voice_data.c_str());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    // Synchronous mode delivers samples to the callback during synthesis instead of playing them;
    // 0 asks for the default buffer length.
    if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK) {
        char message[512] = {};
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        espeak_ng_ClearErrorContext(&context);
        // Falls back to the library's name when it gives no message.
        return message[0] != '\0' ? message : "espeak-ng";
    }
    espeak_SetSynthCallback(&collect_samples);
    return {};
}

bool select_voice(const std::string& language) {
    espeak_VOICE wanted{};
    wanted.languages = language.c_str();
    if (espeak_SetVoiceByProperties(&wanted) == EE_OK) return true;
    // Example: if "pt-br" is not found, "pt" is tried.
    const std::string primary = language.substr(0, language.find('-'));
    wanted.languages = primary.c_str();
    return espeak_SetVoiceByProperties(&wanted) == EE_OK;
}
#endif

}  // namespace

std::string espeak_language(std::string_view voice) {
    std::string language;
    int parts = 0;
    for (char c : voice) {
        // Example: "pt-BR-ThalitaNeural" stops at its second hyphen and gives "pt-br". Only ASCII
        // capitals are folded.
        if (c == '-' && ++parts == 2) break;
        language.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return language;
}

std::shared_ptr<EspeakEngine> EspeakEngine::load(std::string& why) {
    // The static initialiser runs once even with concurrent callers; later calls return the cached
    // reason without retrying.
    static const std::string failure = [] {
        std::lock_guard lock(engine_lock());
        return initialise();
    }();
    why = failure;
    if (!failure.empty()) return nullptr;
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<EspeakEngine>(new EspeakEngine());
}

#ifdef OSTREL_NO_ESPEAK
bool EspeakEngine::render(const std::string&, const std::string&, std::string_view, const std::string&) {
    return false;
}
#else
bool EspeakEngine::render(const std::string& text, const std::string& voice, std::string_view rate,
                          const std::string& path) {
    std::vector<int16_t> samples;
    int sample_rate = 0;
    {
        std::lock_guard lock(engine_lock());
        if (!select_voice(espeak_language(voice))) return false;
        // Example: if rate_percent gives 20, the rate is 175 x 120 / 100 = 210 words per minute.
        espeak_SetParameter(espeakRATE, ESPEAK_NORMAL_RATE * (100 + rate_percent(rate)) / 100, 0);
        const espeak_ERROR status =
            espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
        if (status != EE_OK || espeak_Synchronize() != EE_OK) return false;
        // Read under the lock, as with every other call into the library.
        sample_rate = espeak_ng_GetSampleRate();
    }
    // Empty output counts as a failure, and no file is written.
    return !samples.empty() && write_wav(path, samples, sample_rate, 1);
}
#endif

}  // namespace ostrel::audio
