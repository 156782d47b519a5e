/*
 * Chooses alert sounds by rule and plays them through SDL_mixer. init loads each named WAV into
 * sounds_, keyed by name, and sets mixer_ok_. play checks the switch, the loaded set and a shared
 * cooldown, guarded by alert_lock_, before starting a channel; the cooldown reads the injected
 * clock.
 */
#include "audio/alerts.h"

#include <SDL_mixer.h>

#include <chrono>
#include <filesystem>

#include "audio/mixer.h"
#include "platform/platform.h"

namespace ostrel::audio {

std::optional<std::string_view> sound_for(std::string_view sentiment, int impact, bool financial) {
    for (const auto& rule : SOUND_RULES) {
        // The first rule with this sentiment decides. Example: negativo at impact 59 gives
        // nullopt; at 60 and financial it gives siren.
        if (rule.sentiment == sentiment) {
            if (impact >= rule.min_impact && financial) return rule.sound;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AlertPlayer::ChunkFree::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

AlertPlayer::AlertPlayer(MonoClock clock) : clock_(std::move(clock)) {}

AlertPlayer::~AlertPlayer() = default;

void AlertPlayer::init(const std::string& sounds_dir) {
    const MixerUse output;
    // Without an open output nothing loads, so mixer_ok_ stays false.
    if (!output.open()) return;
    for (std::string_view name : SOUND_NAMES) {
        const auto file = platform::fs_path(sounds_dir) / (std::string(name) + ".wav");
        std::error_code ec;
        // A missing file is skipped, not treated as a failure.
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        Mix_Chunk* chunk = Mix_LoadWAV(platform::path_text(file).c_str());  // SDL takes UTF-8
        if (chunk == nullptr) {
            // One broken file turns alerts off for the run, even with others loaded.
            sounds_.clear();
            return;
        }
        sounds_.emplace(std::string(name), chunk);
    }
    // Stays false when none of the files was found.
    mixer_ok_ = !sounds_.empty();
}

bool AlertPlayer::pass_cooldown() {
    std::lock_guard lock(alert_lock_);
    const double now = clock_();
    // Example: an alert at 100 s blocks one at 115 s but lets one at 120 s through, since 20 is
    // not below 20. Rejected attempts do not move the stamp.
    if (last_alert_mono_ && now - *last_alert_mono_ < ALERT_COOLDOWN_SECONDS) return false;
    last_alert_mono_ = now;
    return true;
}

bool AlertPlayer::play(std::string_view name, bool alarm_on) {
    if (!alarm_on || !mixer_ok_) return false;
    const auto sound = sounds_.find(name);
    if (sound == sounds_.end()) return false;
    // The cooldown is checked after the lookup, so an unknown name never uses it up.
    if (!pass_cooldown()) return false;
    // The output stays open while the sound plays, and closes a while after it ends.
    const MixerUse output;
    // Returns true even when the output fails to open, because the cooldown has already been
    // stamped.
    if (output.open()) Mix_PlayChannel(-1, sound->second.get(), 0);
    return true;
}

}  // namespace ostrel::audio
