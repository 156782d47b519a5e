#pragma once
// The last step of a live item's path: once the feed has drawn it, its alert sounds and
// its headline is spoken, as the switches in force and the alert rules say. Items drawn
// by a boot load or a rebuild never come here. UI thread; returns at once.
#include <functional>
#include <string>

#include "audio/alert_step.h"
#include "relay/records.h"

namespace ostrel::audio {

class Announcer {
  public:
    struct Hooks {
        std::function<bool(const feed::NewsItem&)> financial;  // the item has a financial topic picked
        std::function<AlertSwitches()> switches;               // the alarm and voice switches in force
        std::function<void()> failed;                          // the audio step failed
    };

    explicit Announcer(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Plays and speaks for a live item the feed has just drawn. Never throws.
    void announce(const feed::NewsItem& item, const std::string& headline) const;
    // Whether the item calls for an alert (the siren's and the bell's rule), whatever
    // the alarm switch says.
    bool alerts(const feed::NewsItem& item) const;

  private:
    Hooks hooks_;
};

}  // namespace ostrel::audio
