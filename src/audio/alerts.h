#pragma once
// Alert sounds: the rule table that decides which drawn item sounds, and the alert
// player that plays at most one alert every 20 seconds, whatever the sound.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct Mix_Chunk;

namespace ostrel::audio {

struct SoundRule {
    std::string_view sentiment;
    std::string_view sound;
    int min_impact;
};

// "neutro" has no rule and never sounds.
inline constexpr std::array<SoundRule, 2> SOUND_RULES{{
    {"negativo", "siren", 60},
    {"positivo", "bell", 75},
}};

// The files `<name>.wav` loaded from the sounds directory, in this order. No rule
// uses "beep"; it is loaded like the others and can be played.
inline constexpr std::array<std::string_view, 3> SOUND_NAMES{"siren", "bell", "beep"};

inline constexpr double ALERT_COOLDOWN_SECONDS = 20.0;

// The sound an item of this normalised sentiment and impact calls for, when it is
// financial; nullopt when no rule applies.
std::optional<std::string_view> sound_for(std::string_view sentiment, int impact, bool financial);

// Seconds on a monotonic clock.
using MonoClock = std::function<double()>;
double steady_seconds();

class AlertPlayer {
  public:
    explicit AlertPlayer(MonoClock clock = steady_seconds);
    ~AlertPlayer();
    AlertPlayer(const AlertPlayer&) = delete;
    AlertPlayer& operator=(const AlertPlayer&) = delete;

    // Opens the output and loads the sounds found in `sounds_dir`. Never fails: when the
    // output cannot be opened or any file fails to load, alerts stay off for the
    // player's life. Call once, before any play.
    void init(const std::string& sounds_dir);

    // The mixer is open and at least one sound loaded (and none failed).
    bool usable() const { return mixer_ok_; }

    // Plays `name` once on a free channel when the alarm is on, the sound is loaded
    // and the shared cooldown allows, opening the output when it is closed; returns at
    // once. Returns whether the cooldown
    // let it through (the cooldown is stamped before the sound starts). The alarm off
    // or a sound not loaded leaves the cooldown untouched. Safe from any thread.
    bool play(std::string_view name, bool alarm_on);

  private:
    struct ChunkFree {
        void operator()(Mix_Chunk* chunk) const;
    };
    bool pass_cooldown();

    MonoClock clock_;
    bool mixer_ok_ = false;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkFree>, std::less<>> sounds_;
    std::mutex alert_lock_;
    std::optional<double> last_alert_mono_;  // none until the first alert
};

}  // namespace ostrel::audio
