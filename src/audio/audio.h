#pragma once
// The process's audio: one alert player and one speech player, reached through free
// functions that the application calls on the UI thread. Every call returns at once.
#include <string>
#include <string_view>

#include "audio/alert_step.h"
#include "util/json.h"

namespace ostrel::audio {

// Opens the mixer and loads the alert sounds of `sounds_dir`. Call once at start-up.
void init(const std::string& sounds_dir);

// Plays an alert when the alarm is on and the shared 20 s cooldown allows.
void play(std::string_view name, bool alarm_on);

// Chooses the speech engine from the configuration, logs which one and why (one info
// line) and starts the speech worker when there is one. Call once, after init.
// Returns whether speech is available.
bool init_tts(const Json& conf);

void speak(std::string_view text, bool voice_on);
void read_aloud(std::string_view text);
void stop_speaking();
bool is_speaking();
bool tts_available();

// The alert step of an item the feed has just drawn (see decide_alert). Returns false
// when it failed: the caller shows status.audio_fail.
bool announce(const feed::NewsItem& item, const std::string& headline, bool live, bool financial,
              AlertSwitches switches);

}  // namespace ostrel::audio
