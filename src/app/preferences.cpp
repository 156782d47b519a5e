/*
 * Holds the theme, switches and impact minimum loaded from the config store. Each change updates
 * the value in memory first and then writes it back through the store's change callback. A
 * language code is applied to the translations, the speech plan and the toolkit together.
 * start_language uses the saved code, or the OS language when none is saved, and writes nothing
 * back.
 */
#include "app/preferences.h"

#include <algorithm>

#include "audio/speech_plan.h"
#include "i18n/i18n.h"
#include "relay/records.h"
#include "storage/config.h"
#include "ui/toolkit_language.h"
#include "util/text.h"

namespace ostrel {

Preferences::Preferences(std::shared_ptr<config::Store> conf)
    : conf_(std::move(conf)), theme_(themes::Theme::named(conf_->text("theme"))) {
    const auto stored = conf_->snapshot();
    switches_ = Switches::from_config(stored);
    // A missing or non-whole impact_min reads as 0.
    impact_min_ = feed::whole_number_of(stored.value("impact_min", Json(0))).value_or(0);
}

void Preferences::toggle_theme() {
    theme_ = theme_.toggled();
    conf_->change([&](config::Config& c) { c["theme"] = theme_.name; });
}

void Preferences::toggle(bool& on, const char* key) {
    on = !on;
    conf_->change([&](config::Config& c) { c[key] = on; });
}

void Preferences::toggle_alarm() { toggle(switches_.alarm, "sound_alarm"); }
void Preferences::toggle_voice() { toggle(switches_.voice, "sound_voice"); }
void Preferences::toggle_log_text() { toggle(switches_.log_text, "log_text"); }
void Preferences::toggle_log_excel() { toggle(switches_.log_excel, "log_excel"); }
void Preferences::toggle_notifications() { toggle(switches_.notifications, "notifications"); }
void Preferences::toggle_close_to_tray() { toggle(switches_.close_to_tray, "close_to_tray"); }
void Preferences::toggle_start_minimised() { toggle(switches_.start_minimised, "start_minimised"); }
void Preferences::toggle_hide_quotes() { toggle(switches_.hide_quotes, "hide_quotes"); }

int Preferences::impact_threshold(std::string_view typed) {
    // Unparsable text counts as 0; clamping to ±1,000,000 keeps the value inside int before the
    // cast, e.g. "5000000000" gives 1000000.
    return static_cast<int>(std::clamp(parse_whole_number(typed).value_or(0), -1'000'000LL, 1'000'000LL));
}

long long Preferences::confirm_impact(std::string_view typed) {
    // The stored minimum is narrowed further to 0..100: "-5" saves 0, "250" saves 100.
    impact_min_ = std::clamp(impact_threshold(typed), 0, 100);
    conf_->change([&](config::Config& c) { c["impact_min"] = impact_min_; });
    return impact_min_;
}

std::string Preferences::set_language(const std::string& code) {
    // The code i18n::set_language returns, not the one asked for, is what speech, the toolkit and
    // the store receive.
    const std::string lang = i18n::set_language(code);
    audio::set_language(lang);
    ui::use_toolkit_language(lang);
    conf_->change([&](config::Config& c) { c["language"] = lang; });
    return lang;
}

void Preferences::start_language() {
    const std::string saved = conf_->text("language");
    const std::string lang = i18n::set_language(saved.empty() ? i18n::detect_os_language() : saved);
    audio::set_language(lang);
    ui::use_toolkit_language(lang);
}

}  // namespace ostrel
