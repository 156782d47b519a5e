#include "audio/audio.h"

#include <atomic>

#include "audio/alerts.h"
#include "audio/engine_choice.h"
#include "audio/speech_player.h"
#include "storage/applog.h"

namespace ostrel::audio {

namespace {

// Both live until the process ends; neither is ever destroyed, so the speech worker
// never meets a destroyed player.
AlertPlayer& alerts() {
    static auto* player = new AlertPlayer();
    return *player;
}

std::atomic<SpeechPlayer*> speech_player{nullptr};

}  // namespace

void init(const std::string& sounds_dir) { alerts().init(sounds_dir); }

void play(std::string_view name, bool alarm_on) { alerts().play(name, alarm_on); }

bool init_tts(const Json& conf) {
    if (speech_player.load() != nullptr) return true;
    EngineChoice choice = choose_engine(conf);
    applog::get("ostrel.client")->info("{}", choice.line);
    if (!choice.engine) return false;
    speech_player = new SpeechPlayer(std::move(choice.engine));
    return true;
}

void speak(std::string_view text, bool voice_on) {
    if (auto* player = speech_player.load()) player->speak(text, voice_on);
}

void read_aloud(std::string_view text) {
    if (auto* player = speech_player.load()) player->read_aloud(text);
}

void stop_speaking() {
    if (auto* player = speech_player.load()) player->stop_speaking();
}

bool is_speaking() {
    auto* player = speech_player.load();
    return player != nullptr && player->is_speaking();
}

bool tts_available() { return speech_player.load() != nullptr; }

bool announce(const feed::NewsItem& item, const std::string& headline, bool live, bool financial,
              AlertSwitches switches) {
    return run_alert_step(alerts(), speech_player.load(), decide_alert(item, live, financial), headline, switches);
}

}  // namespace ostrel::audio
