#include "audio/audio.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "audio/alerts.h"
#include "audio/engine_choice.h"
#include "audio/speech_player.h"
#include "storage/applog.h"

namespace ostrel::audio {

namespace {

// Both live until the process ends; neither is ever destroyed, so the speech worker
// never meets a destroyed player.
std::atomic<AlertPlayer*> alert_player{nullptr};
std::atomic<SpeechPlayer*> speech_player{nullptr};

// Before init, a player that never opened the mixer: it plays nothing.
AlertPlayer& alerts() {
    if (auto* player = alert_player.load()) return *player;
    static auto* idle = new AlertPlayer();
    return *idle;
}

// Starts the speech worker on the engine `choose` gives, the first time only.
bool start_speech(const std::function<std::shared_ptr<SpeechEngine>()>& choose) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (auto engine = choose()) speech_player = new SpeechPlayer(std::move(engine));
    });
    return tts_available();
}

}  // namespace

void init(const std::string& sounds_dir, MonoClock clock) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto* player = new AlertPlayer(std::move(clock));
        player->init(sounds_dir);
        alert_player = player;
    });
}

void play(std::string_view name, bool alarm_on) { alerts().play(name, alarm_on); }

bool init_tts(const Json& conf) {
    return start_speech([&] {
        EngineChoice choice = choose_engine(conf);
        applog::get("ostrel.client")->info("{}", choice.line);
        return std::move(choice.engine);
    });
}

bool init_tts_on(std::shared_ptr<SpeechEngine> engine) {
    return start_speech([&] { return std::move(engine); });
}

void speak(std::string_view text, bool voice_on) {
    if (auto* player = speech_player.load()) player->speak(text, voice_on);
}

void read_aloud(std::string_view text, std::function<void()> ended) {
    if (auto* player = speech_player.load()) return player->read_aloud(text, std::move(ended));
    if (ended) ended();
}

void stop_speaking() {
    if (auto* player = speech_player.load()) player->stop_speaking();
}

bool is_speaking() {
    auto* player = speech_player.load();
    return player != nullptr && player->is_speaking();
}

bool tts_available() { return speech_player.load() != nullptr; }

bool announce(const feed::NewsItem& item, const std::string& headline, bool financial, AlertSwitches switches) {
    return run_alert_step(alerts(), speech_player.load(), decide_alert(item, true, financial), headline, switches);
}

}  // namespace ostrel::audio
