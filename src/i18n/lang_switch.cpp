// The language switch of the toolbar's language menu.
#include "app/app.h"
#include "app/main_window.h"
#include "audio/audio.h"
#include "banners/update_strip.h"
#include "i18n/i18n.h"

namespace ostrel {

void App::_on_lang_change(const std::string& code) {
    const std::string lang = i18n::set_language(code);
    audio::set_language(lang);
    conf_->change([&](config::Config& c) { c["language"] = lang; });
    window_->relabel();
    _update_alarm_btn();
    _update_log_text_btn();
    _update_log_excel_btn();
    _rebuild_feed();
    _render_weekend_banner();
    strips().update().relabel();
}

}  // namespace ostrel
