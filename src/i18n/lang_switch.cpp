// The language switch of the toolbar's language menu.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/app.h"
#include "app/widgets.h"
#include "i18n/i18n.h"

namespace ostrel {

void App::_on_lang_change(const std::string& code) {
    lang_ = i18n::set_language(code);
    conf_->change([&](config::Config& c) { c["language"] = lang_; });
    w_.opt_lang->setCurrentIndex(w_.opt_lang->findData(ui::qs(lang_)));
    relabel_texts();
    _update_alarm_btn();
    _update_log_text_btn();
    _update_log_excel_btn();
    _rebuild_feed();
}

void App::relabel_texts() {
    using ui::qs;
    w_.lbl_impact->setText(qs(i18n::t("bar.impact")));
    w_.btn_topics->setText(qs(i18n::t("bar.topics")));
    w_.btn_filters->setText(qs(i18n::t("bar.filters")));
    w_.btn_clear->setText(qs(i18n::t("bar.clear")));
    w_.btn_search->setText(qs(i18n::t("bar.search_btn")));
    w_.btn_voice->setText(qs(i18n::t("bar.voice_lbl")));
    w_.search_help->setText(qs(i18n::t("search.help")));
}

}  // namespace ostrel
