// The persisted switches of the toolbar and status bar, the impact entry and the clock.
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/app.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "i18n/i18n.h"
#include "util/text.h"

namespace ostrel {

using ui::qs;

void App::save_switch(const char* key, bool value) {
    conf_->change([&](config::Config& c) { c[key] = value; });
}

void App::_toggle_alarm() {
    switches_.alarm = !switches_.alarm;
    save_switch("sound_alarm", switches_.alarm);
    _update_alarm_btn();
}

void App::_update_alarm_btn() {
    w_.btn_alarm->setText(qs(i18n::t(switches_.alarm ? "bar.alarm_on" : "bar.alarm_off")));
    ui::set_colors(w_.btn_alarm, colors_->fg, switches_.alarm ? colors_->pos_bg : colors_->btn_bg,
                   colors_->btn_active);
}

void App::_toggle_voice() {
    switches_.voice = !switches_.voice;
    save_switch("sound_voice", switches_.voice);
    _update_voice_btn();
}

void App::_update_voice_btn() {
    ui::set_colors(w_.btn_voice, colors_->fg, switches_.voice ? colors_->pos_bg : colors_->btn_bg,
                   colors_->btn_active);
}

void App::_toggle_theme() {
    theme_ = theme_ == "light" ? "dark" : "light";
    colors_ = &themes::palette(theme_);
    conf_->change([&](config::Config& c) { c["theme"] = theme_; });
    w_.btn_theme->setText(theme_ == "light" ? QStringLiteral("🌙") : QStringLiteral("☀"));
    _apply_theme();
}

void App::_toggle_log_text() {
    switches_.log_text = !switches_.log_text;
    save_switch("log_text", switches_.log_text);
    journal_->set_log_text(switches_.log_text);
    _update_log_text_btn();
}

void App::_update_log_text_btn() {
    w_.lbl_log_text->setText(qs(i18n::t(switches_.log_text ? "stat.log_on" : "stat.log_off")));
    ui::set_colors(w_.lbl_log_text, switches_.log_text ? themes::SWITCH_ON_FG : themes::SWITCH_OFF_FG,
                   colors_->status_bg);
}

void App::_toggle_log_excel() {
    switches_.log_excel = !switches_.log_excel;
    save_switch("log_excel", switches_.log_excel);
    journal_->set_log_excel(switches_.log_excel);
    _update_log_excel_btn();
}

void App::_update_log_excel_btn() {
    w_.lbl_log_excel->setText(qs(i18n::t(switches_.log_excel ? "stat.xlsx_on" : "stat.xlsx_off")));
    ui::set_colors(w_.lbl_log_excel, switches_.log_excel ? themes::SWITCH_ON_FG : themes::SWITCH_OFF_FG,
                   colors_->status_bg);
}

void App::_on_impact_change() {
    long long value = parse_whole_number(ui::ss(w_.impact_entry->text())).value_or(0);
    value = std::clamp(value, 0LL, 100LL);
    w_.impact_entry->setText(QString::number(value));
    conf_->change([&](config::Config& c) { c["impact_min"] = value; });
}

int App::clock_rearm_delay(int ms_into_second) { return std::max(50, 1000 - ms_into_second); }

void App::_tick_clock() {
    QTime now = QTime::currentTime();
    w_.lbl_clock->setText(now.toString(QStringLiteral("HH:mm:ss")));
    // A fixed size (with a digit to spare) keeps each tick from relaying out the status bar.
    if (w_.lbl_clock->minimumSize() != w_.lbl_clock->maximumSize()) {
        const QSize hint = w_.lbl_clock->sizeHint();
        w_.lbl_clock->setFixedSize(hint.width() + w_.lbl_clock->fontMetrics().horizontalAdvance(QLatin1Char('0')),
                                   hint.height());
    }
    ui::post(this, [this] { _tick_clock(); }, clock_rearm_delay(now.msec()));
}

}  // namespace ostrel
