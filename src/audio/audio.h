#pragma once
// The process's audio: one alert player and one speech player, reached through free
// functions that the application calls on the UI thread. Every call returns at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "audio/alert_step.h"
#include "audio/alerts.h"
#include "audio/speech_engine.h"
#include "audio/speech_plan.h"  // set_language: the base voice follows the interface language
#include "util/json.h"

namespace ostrel::audio {

// Opens the mixer and loads the alert sounds of `sounds_dir`; the alert cooldown reads
// `clock`. The first call of the process counts; later ones do nothing (every App of a
// test process calls it, a test may call it first with a clock of its own).
void init(const std::string& sounds_dir, MonoClock clock = steady_seconds);

// Plays an alert when the alarm is on and the shared 20 s cooldown allows.
void play(std::string_view name, bool alarm_on);

// Chooses the speech engine from the configuration, logs which one and why (one info
// line) and starts the speech worker when there is one. Call after init. The first call
// of the process decides, there is no retry: later calls only return the outcome.
// Returns whether speech is available.
bool init_tts(const Json& conf);
// The same on the given engine, without a log line; a null engine leaves speech off for
// the run. Tests start speech on an engine of their own before their first App.
bool init_tts_on(std::shared_ptr<SpeechEngine> engine);

void speak(std::string_view text, bool voice_on);
// `ended` runs on a speech thread once this reading is over (see SpeechPlayer::read_aloud);
// at once when speech is off.
void read_aloud(std::string_view text, std::function<void()> ended = nullptr);
void stop_speaking();
bool is_speaking();
bool tts_available();

// The alert step of a live item the feed has just drawn (see decide_alert). Returns
// false when it failed: the caller shows status.audio_fail.
bool announce(const feed::NewsItem& item, const std::string& headline, bool financial, AlertSwitches switches);

}  // namespace ostrel::audio
