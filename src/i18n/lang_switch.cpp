// The language switch of the toolbar's language menu: every text that is up is drawn
// again in the new language.
#include "app/app.h"
#include "app/main_window.h"
#include "audio/audio.h"
#include "banners/strips_controller.h"
#include "feedview/search_controller.h"
#include "i18n/i18n.h"
#include "relay/session_controller.h"

namespace ostrel {

void App::_on_lang_change(const std::string& code) {
    const std::string lang = i18n::set_language(code);
    audio::set_language(lang);
    conf_->change([&](config::Config& c) { c["language"] = lang; });
    window_->relabel();
    _update_alarm_btn();
    _update_log_text_btn();
    _update_log_excel_btn();
    session_->redraw_account_line();
    strips_->relabel();
    search_->relabel();
    _rebuild_feed();
}

}  // namespace ostrel
