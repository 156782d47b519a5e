#include "app/toolbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "app/shortcuts_dialog.h"
#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel {

using ui::flat_button;
using ui::qs;

Toolbar::Toolbar(QWidget* parent, long long impact_min) : QFrame(parent) {
    build(impact_min);
    // A click on a control takes the focus, so a key typed next never lands in a field
    // left behind.
    for (QWidget* w : tab_order()) {
        if (w != impact_entry) w->setFocusPolicy(Qt::StrongFocus);
    }
    ui::on_click(btn_help, [this] { ui::show_shortcuts(window()); });
    relabel();
    name_parts();
}

void Toolbar::build(long long impact_min) {
    auto* bar = ui::row_layout(this, 0, 0, 0, 0);
    bar->setSpacing(4);
    const QFont f10 = ui::app_font(10);
    lbl_impact = ui::plain_label(this, qs(i18n::t("bar.impact")), f10);
    bar->addWidget(lbl_impact);
    impact_entry = new QLineEdit(this);
    impact_entry->setFont(f10);
    impact_entry->setFixedWidth(impact_entry->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    impact_entry->setText(QString::number(impact_min));
    bar->addWidget(impact_entry);
    bar->addSpacing(8);
    btn_alarm = flat_button(this, QString(), 6, f10);
    btn_voice = flat_button(this, qs(i18n::t("bar.voice_lbl")), 6, f10);
    btn_notify = flat_button(this, QStringLiteral("💬"), 6, f10);
    btn_topics = flat_button(this, qs(i18n::t("bar.topics")), 6, f10);
    btn_filters = flat_button(this, qs(i18n::t("bar.filters")), 6, f10);
    for (auto* b : {btn_alarm, btn_voice, btn_notify, btn_topics, btn_filters}) bar->addWidget(b);

    opt_lang = new QComboBox(this);
    opt_lang->setFont(f10);
    opt_lang->setFrame(false);
    // The style's own popup paints its rows as menu entries, which the window's style sheet
    // leaves without text: a plain list with a plain delegate takes the sheet's colours.
    opt_lang->setView(new QListView(opt_lang));
    opt_lang->setItemDelegate(new QStyledItemDelegate(opt_lang));
    for (auto code : i18n::LANGS) opt_lang->addItem(qs(i18n::lang_display(code)), qs(std::string(code)));
    opt_lang->setCurrentIndex(opt_lang->findData(qs(i18n::get_lang())));
    // The popup is as wide as the box at least; its rows need room for their padding.
    int widest = 0;
    for (int i = 0; i < opt_lang->count(); ++i)
        widest = std::max(widest, opt_lang->fontMetrics().horizontalAdvance(opt_lang->itemText(i)));
    opt_lang->view()->setMinimumWidth(widest + 40);
    bar->addWidget(opt_lang);

    btn_theme = flat_button(this, QString(), 6, f10);
    btn_clear = flat_button(this, qs(i18n::t("bar.clear")), 6, f10);
    bar->addWidget(btn_theme);
    bar->addWidget(btn_clear);
    btn_window = flat_button(this, QStringLiteral("☰"), 6, f10);
    auto* window_menu = new QMenu(btn_window);
    act_close_to_tray = window_menu->addAction(qs(i18n::t("bar.close_to_tray")));
    act_start_minimised = window_menu->addAction(qs(i18n::t("bar.start_minimised")));
    act_hide_quotes = window_menu->addAction(qs(i18n::t("bar.hide_quotes")));
    for (QAction* a : {act_close_to_tray, act_start_minimised, act_hide_quotes}) a->setCheckable(true);
    btn_window->setMenu(window_menu);
    bar->addWidget(btn_window);
    btn_help = flat_button(this, QStringLiteral("?"), 6, f10);
    bar->addWidget(btn_help);
}

// Each part is named after its member, so tests and tools find it (findChild).
void Toolbar::name_parts() {
    const std::pair<QObject*, const char*> parts[] = {
        {this, "controls"},
        {lbl_impact, "lbl_impact"},
        {impact_entry, "impact_entry"},
        {btn_alarm, "btn_alarm"},
        {btn_voice, "btn_voice"},
        {btn_notify, "btn_notify"},
        {btn_topics, "btn_topics"},
        {btn_filters, "btn_filters"},
        {opt_lang, "opt_lang"},
        {btn_theme, "btn_theme"},
        {btn_clear, "btn_clear"},
        {btn_window, "btn_window"},
        {act_close_to_tray, "act_close_to_tray"},
        {act_start_minimised, "act_start_minimised"},
        {act_hide_quotes, "act_hide_quotes"},
        {btn_help, "btn_help"},
    };
    for (const auto& [part, name] : parts) part->setObjectName(QLatin1String(name));
}

QList<QWidget*> Toolbar::tab_order() const {
    return {impact_entry, btn_alarm, btn_voice, btn_notify, btn_topics, btn_filters,
            opt_lang,     btn_theme, btn_clear, btn_window, btn_help};
}

void Toolbar::relabel() {
    opt_lang->setCurrentIndex(opt_lang->findData(qs(i18n::get_lang())));
    lbl_impact->setText(qs(i18n::t("bar.impact")));
    btn_topics->setText(qs(i18n::t("bar.topics")));
    btn_filters->setText(qs(i18n::t("bar.filters")));
    btn_clear->setText(qs(i18n::t("bar.clear")));
    btn_voice->setText(qs(i18n::t("bar.voice_lbl")));
    act_close_to_tray->setText(qs(i18n::t("bar.close_to_tray")));
    act_start_minimised->setText(qs(i18n::t("bar.start_minimised")));
    act_hide_quotes->setText(qs(i18n::t("bar.hide_quotes")));
    btn_theme->setToolTip(qs(i18n::t("bar.theme_tip")));
    btn_theme->setAccessibleName(btn_theme->toolTip());
    btn_notify->setToolTip(qs(i18n::t("bar.notify_tip")));
    btn_notify->setAccessibleName(btn_notify->toolTip());
    btn_window->setToolTip(qs(i18n::t("bar.window_tip")));
    btn_window->setAccessibleName(btn_window->toolTip());
    btn_help->setToolTip(qs(i18n::t("bar.help_tip")));
    name_controls();
}

// Every control's accessible name (and description where the name is not enough) in the
// active language; the switches' names carry their state (paint_switches).
void Toolbar::name_controls() {
    impact_entry->setAccessibleName(qs(i18n::t("access.impact")));
    impact_entry->setAccessibleDescription(qs(i18n::t("access.impact_desc")));
    for (QPushButton* b : {btn_topics, btn_filters, btn_clear}) b->setAccessibleName(b->text());
    // On Linux a screen reader names a drop-down by its value: what it holds is said by
    // the description, and each entry by its language's own name.
    opt_lang->setAccessibleName(qs(i18n::t("lang.label")));
    opt_lang->setAccessibleDescription(opt_lang->accessibleName());
    opt_lang->view()->setAccessibleName(opt_lang->accessibleName());
    for (int i = 0; i < opt_lang->count(); ++i) {
        const std::string code = ui::ss(opt_lang->itemData(i).toString());
        const char* own = code == "pt" ? "Português" : code == "en" ? "English" : code == "es" ? "Español" : "";
        opt_lang->setItemData(i, QString::fromUtf8(own), Qt::AccessibleTextRole);
    }
    btn_help->setAccessibleName(qs(i18n::t("keys.title")));
    btn_help->setAccessibleDescription(btn_help->toolTip());
}

void Toolbar::apply_colors(const themes::Palette& c) {
    colors_ = &c;
    // The toolkit's own colours would put near-black text on the dark header.
    ui::set_colors(lbl_impact, c.fg, c.header_bg);
    ui::set_colors(impact_entry, c.fg, c.feed_bg);
    ui::set_menu_colors(opt_lang, c.fg, c.btn_bg, c.btn_active, 4);
    for (auto* b : {btn_alarm, btn_voice, btn_notify, btn_topics, btn_theme, btn_clear, btn_window, btn_help}) {
        ui::set_colors(b, c.fg, c.btn_bg, c.btn_active);
    }
}

void Toolbar::show_theme(const std::string& theme) {
    btn_theme->setText(theme == "dark" ? QStringLiteral("☀") : QStringLiteral("🌙"));
}

void Toolbar::connect_actions(const WindowActions& a) {
    connect(impact_entry, &QLineEdit::editingFinished, this, ui::guarded(a.impact_confirmed));
    ui::on_click(btn_alarm, a.alarm);
    ui::on_click(btn_voice, a.voice);
    ui::on_click(btn_notify, a.notifications);
    connect(act_close_to_tray, &QAction::triggered, this, ui::guarded(a.close_to_tray));
    connect(act_start_minimised, &QAction::triggered, this, ui::guarded(a.start_minimised));
    connect(act_hide_quotes, &QAction::triggered, this, ui::guarded(a.hide_quotes));
    ui::on_click(btn_topics, a.topics);
    ui::on_click(btn_filters, a.filters);
    connect(opt_lang, &QComboBox::activated, this, [this, language = a.language](int index) {
        const std::string code = ui::ss(opt_lang->itemData(index).toString());
        ui::guard([&] { language(code); });
    });
    ui::on_click(btn_theme, a.theme);
    ui::on_click(btn_clear, a.clear);
}

void Toolbar::paint_switches(const Switches& switches, bool filters_active) {
    if (colors_ == nullptr) return;
    const themes::Palette& c = *colors_;
    btn_alarm->setText(qs(i18n::t(switches.alarm ? "bar.alarm_on" : "bar.alarm_off")));
    ui::set_colors(btn_alarm, c.fg, switches.alarm ? c.pos_bg : c.btn_bg, c.btn_active);
    // The light palette's "on" and "off" backgrounds are nearly alike: a bar under the
    // text tells them apart (an empty bar keeps the button's size).
    for (auto [button, on] : {std::pair{btn_voice, switches.voice}, std::pair{btn_notify, switches.notifications}}) {
        ui::set_colors(button, c.fg, on ? c.pos_bg : c.btn_bg, c.btn_active);
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral("QPushButton{border-bottom:2px solid %1;padding-bottom:0px;}")
                                  .arg(on ? qs(c.pos_fg) : QStringLiteral("transparent")));
    }
    // A filter in force: the link colour under the text, and a tooltip that says why the
    // feed may hold less than the relay sends.
    ui::set_colors(btn_filters, c.fg, filters_active ? c.pos_bg : c.btn_bg, c.btn_active);
    btn_filters->setStyleSheet(btn_filters->styleSheet() +
                               QStringLiteral("QPushButton{border-bottom:2px solid %1;padding-bottom:0px;}")
                                   .arg(filters_active ? qs(c.link_fg) : QStringLiteral("transparent")));
    btn_filters->setToolTip(qs(i18n::t(filters_active ? "bar.filters_on_tip" : "bar.filters_tip")));
    name_switch(*btn_alarm, "access.alarm", switches.alarm);
    name_switch(*btn_voice, "access.voice", switches.voice);
    name_switch(*btn_notify, "bar.notify_tip", switches.notifications);
    act_close_to_tray->setChecked(switches.close_to_tray);
    act_start_minimised->setChecked(switches.start_minimised);
    act_hide_quotes->setChecked(switches.hide_quotes);
}

void name_switch(QWidget& control, const char* what, bool on) {
    control.setAccessibleName(qs(i18n::t(what) + ": " + i18n::t(on ? "access.on" : "access.off")));
}

std::string Toolbar::impact_text() const { return ui::ss(impact_entry->text()); }

std::optional<std::string> Toolbar::end_impact_entry() {
    std::optional<std::string> edit;
    if (impact_entry->isModified()) edit = impact_text();
    impact_entry->blockSignals(true);
    return edit;
}

void Toolbar::show_impact(long long value) { impact_entry->setText(QString::number(value)); }

}  // namespace ostrel
