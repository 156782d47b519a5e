/*
 * Decides on and carries out the alert step of a drawn item. decide_alert turns a live item's
 * sentiment and impact into an optional sound plus a speak flag; run_alert_step plays and speaks
 * according to that decision, turning any exception into a false return.
 */
#include "audio/alert_step.h"

#include <cstdio>
#include <exception>

#include "audio/alerts.h"
#include "audio/speech_player.h"
#include "storage/applog.h"

namespace ostrel::audio {

AlertDecision decide_alert(const feed::NewsItem& item, bool live, bool financial) {
    // Silent draws get the default decision: no sound, no speech.
    if (!live) return {};
    return {sound_for(item.sentiment, item.impact, financial), true};
}

bool run_alert_step(AlertPlayer& alerts, SpeechPlayer* speech, const AlertDecision& decision,
                    const std::string& headline, AlertSwitches switches) {
    // If the sound throws, speech is skipped for this item.
    try {
        if (decision.sound) alerts.play(*decision.sound, switches.alarm);
        if (decision.speak && speech != nullptr) speech->speak(headline, switches.voice);
        return true;
    } catch (...) {
        std::fprintf(stderr, "%s\n", applog::describe(std::current_exception()).c_str());
        return false;
    }
}

}  // namespace ostrel::audio
