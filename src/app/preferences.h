#pragma once
// The user's preferences in force: the theme, the toolbar's and the status bar's
// switches, the impact threshold and the language. A change is saved in the
// configuration at once; the composition root tells the features about it.
#include <memory>
#include <string>
#include <string_view>

#include "app/switches.h"
#include "ui/themes.h"

namespace ostrel::config {
class Store;
}

namespace ostrel {

class Preferences {
  public:
    explicit Preferences(std::shared_ptr<config::Store> conf);

    const themes::Theme& theme() const { return theme_; }
    const themes::Palette& colors() const { return *theme_.colors; }
    const Switches& switches() const { return switches_; }
    // The saved impact threshold, as the impact entry first shows it.
    long long impact_min() const { return impact_min_; }

    void toggle_theme();
    void toggle_alarm();
    void toggle_voice();
    void toggle_log_text();
    void toggle_log_excel();
    void toggle_notifications();
    void toggle_close_to_tray();
    void toggle_start_minimised();
    void toggle_hide_quotes();
    // The impact entry confirmed: its threshold saved; returns the value kept.
    long long confirm_impact(std::string_view typed);
    // The language picked in the menu: in force for texts and speech, and saved.
    // Returns the code in force.
    std::string set_language(const std::string& code);
    // At start-up: the saved language, else the system's, in force for texts, speech and
    // the toolkit's own texts.
    void start_language();

    // The impact threshold the entry's text sets as typed, before it is confirmed: a whole
    // number (blanks and a sign allowed) held to the range of an item's impact; any other
    // text is 0. Confirmed, it is held to 0..100 (confirm_impact).
    static int impact_threshold(std::string_view typed);

  private:
    void toggle(bool& on, const char* key);

    std::shared_ptr<config::Store> conf_;
    themes::Theme theme_;
    Switches switches_;
    long long impact_min_ = 0;
};

}  // namespace ostrel
