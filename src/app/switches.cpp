// The persisted switches of the toolbar and status bar, the impact entry and the clock.
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/switches.h"

#include "app/app.h"
#include "app/main_window.h"
#include "app/ticking_label.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "banners/notice_area.h"
#include "banners/strips.h"
#include "banners/strips_controller.h"
#include "i18n/i18n.h"
#include "util/text.h"

namespace ostrel {

using ui::qs;

Switches Switches::from_config(const Json& conf) {
    const auto on = [&](const char* key, bool otherwise) { return !is_falsy(conf.value(key, Json(otherwise))); };
    return {on("sound_alarm", true), on("sound_voice", false), on("log_text", true), on("log_excel", true)};
}

void App::save_switch(const char* key, bool value) {
    conf_->change([&](config::Config& c) { c[key] = value; });
}

void App::_toggle_alarm() {
    switches_.alarm = !switches_.alarm;
    save_switch("sound_alarm", switches_.alarm);
    _update_alarm_btn();
}

void App::_update_alarm_btn() {
    window_->btn_alarm->setText(qs(i18n::t(switches_.alarm ? "bar.alarm_on" : "bar.alarm_off")));
    ui::set_colors(window_->btn_alarm, theme_.colors->fg,
                   switches_.alarm ? theme_.colors->pos_bg : theme_.colors->btn_bg, theme_.colors->btn_active);
}

void App::_toggle_voice() {
    switches_.voice = !switches_.voice;
    save_switch("sound_voice", switches_.voice);
    _update_voice_btn();
}

void App::_update_voice_btn() {
    const themes::Palette& c = *theme_.colors;
    QPushButton* button = window_->btn_voice;
    ui::set_colors(button, c.fg, switches_.voice ? c.pos_bg : c.btn_bg, c.btn_active);
    // The light palette's "on" and "off" backgrounds are nearly alike: a bar under the
    // text tells them apart (an empty bar keeps the button's size).
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton{border-bottom:2px solid %1;padding-bottom:0px;}")
                              .arg(switches_.voice ? qs(c.pos_fg) : QStringLiteral("transparent")));
}

void App::_toggle_theme() {
    theme_ = theme_.toggled();
    conf_->change([&](config::Config& c) { c["theme"] = theme_.name; });
    window_->show_theme(theme_.name);
    _apply_theme();
}

void App::_toggle_log_text() { toggle_journal_switch(switches_.log_text, "log_text"); }

void App::_update_log_text_btn() {
    paint_journal_switch(*window_->lbl_log_text, switches_.log_text, "stat.log_on", "stat.log_off");
}

void App::_toggle_log_excel() { toggle_journal_switch(switches_.log_excel, "log_excel"); }

void App::_update_log_excel_btn() {
    paint_journal_switch(*window_->lbl_log_excel, switches_.log_excel, "stat.xlsx_on", "stat.xlsx_off");
}

void App::toggle_journal_switch(bool& on, const char* key) {
    on = !on;
    save_switch(key, on);
    journal_->set_log_text(switches_.log_text);
    journal_->set_log_excel(switches_.log_excel);
    _update_log_text_btn();
    _update_log_excel_btn();
}

void App::paint_journal_switch(QLabel& label, bool on, const char* on_key, const char* off_key) {
    label.setText(qs(i18n::t(on ? on_key : off_key)));
    ui::set_colors(&label, on ? theme_.colors->switch_on_fg : theme_.colors->switch_off_fg, theme_.colors->status_bg);
}

void App::_on_impact_change() {
    long long value = parse_whole_number(ui::ss(window_->impact_entry->text())).value_or(0);
    value = std::clamp(value, 0LL, 100LL);
    window_->impact_entry->setText(QString::number(value));
    conf_->change([&](config::Config& c) { c["impact_min"] = value; });
}

int App::clock_rearm_delay(int ms_into_second) { return std::max(50, 1000 - ms_into_second); }

void App::_tick_clock() {
    QTime now = QTime::currentTime();
    ui::set_ticking_text(window_->lbl_clock, now.toString(QStringLiteral("HH:mm:ss")));
    if (strips_->strips().notices().wants_ticks()) strips_->tick_countdowns();
    ui::post_after(window_.get(), clock_rearm_delay(now.msec()), [this] { _tick_clock(); });
}

}  // namespace ostrel
