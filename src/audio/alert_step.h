#pragma once
// The alert step of a news item the feed has just drawn: sound its alert when a rule
// calls for one, then hand its headline to speech.
#include <optional>
#include <string>
#include <string_view>

#include "relay/records.h"

namespace ostrel::audio {

class AlertPlayer;
class SpeechPlayer;

struct AlertDecision {
    std::optional<std::string_view> sound;  // the alert to play, if any
    bool speak = false;                     // hand the headline to speech
    bool operator==(const AlertDecision&) const = default;
};

// Items drawn silently (the boot load, every rebuild) neither sound nor speak; a live
// item (gap loads included) sounds when its sentiment's rule and impact call for it and
// it is financial, and always has its headline spoken. Sentiment and impact are read
// as the feed draws them (capitals folded, unknown sentiments neutral).
AlertDecision decide_alert(const feed::NewsItem& item, bool live, bool financial);

struct AlertSwitches {
    bool alarm = true;
    bool voice = false;
};

// Plays the decided sound through `alerts` and hands `headline` to `speech` (null when
// speech is off). Returns false when either failed: the trace has gone to the standard
// error stream and the caller shows status.audio_fail. Never throws.
bool run_alert_step(AlertPlayer& alerts, SpeechPlayer* speech, const AlertDecision& decision,
                    const std::string& headline, AlertSwitches switches);

}  // namespace ostrel::audio
