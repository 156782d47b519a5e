// The main window: built once, coloured from the active palette, and wired to the
// operations of App.
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/shortcuts_dialog.h"
#include "feedview/item_drawing.h"
#include "feedview/reader_place.h"
#include "feedview/search_bar.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "ui/focus_ring.h"
#include "ui/ticking_label.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "util/version.h"

namespace ostrel {

using ui::flat_button;
using ui::plain_label;
using ui::qs;
using ui::row_layout;

MainWindow::MainWindow(const std::string& theme, long long impact_min, const banners::Dismissals& dismissed,
                       banners::Strips::PersistFn persist) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Ostrel"));
    resize(900, 620);
    setMinimumSize(700, 480);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    build_header(impact_min);
    show_theme(theme);
    main->addWidget(header);
    strips = new banners::Strips(this, dismissed, std::move(persist));
    main->addWidget(strips);

    search_bar = new feedview::SearchBar(this);
    main->addWidget(search_bar);

    feed_frame = new QFrame(this);
    auto* feed_layout = new QVBoxLayout(feed_frame);
    feed_layout->setContentsMargins(4, 0, 4, 2);
    feed = new feedview::TaggedTextView(feed_frame);
    feed->setFont(ui::app_font(10));
    // A scroll bar that appeared while a rebuilt feed is laid out would narrow the text
    // and lay out every line a second time: it stays.
    if (auto* area = feed->findChild<QAbstractScrollArea*>()) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    feed_layout->addWidget(feed);
    main->addWidget(feed_frame, 1);
    reader = new feedview::ReaderPlace(*feed);

    build_status_bar();
    main->addWidget(statusbar);
    wire_keyboard();
    set_tooltips();
    name_parts();
    // The window opens with the keyboard in the feed: J and K walk the items at once.
    feed->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::name_parts() {
    const std::pair<QObject*, const char*> parts[] = {
        {header, "header"},
        {title, "title"},
        {lbl_status, "lbl_status"},
        {controls, "controls"},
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
        {strips, "strips"},
        {search_bar, "search_bar"},
        {feed_frame, "feed_frame"},
        {feed, "feed"},
        {reader, "reader"},
        {statusbar, "statusbar"},
        {lbl_token_info, "lbl_token_info"},
        {lbl_clock, "lbl_clock"},
        {lbl_version, "lbl_version"},
        {lbl_count, "lbl_count"},
        {lbl_log_text, "lbl_log_text"},
        {lbl_log_excel, "lbl_log_excel"},
        {focus_ring, "focus_ring"},
        {btn_help, "btn_help"},
    };
    for (const auto& [part, name] : parts) part->setObjectName(QLatin1String(name));
}

QList<QWidget*> MainWindow::tab_order() const {
    return {impact_entry,       btn_alarm, btn_voice,     btn_notify,  btn_topics, btn_filters,
            opt_lang,           btn_theme, btn_clear,     btn_window,  btn_help,   search_bar->entry,
            search_bar->button, feed,      lbl_log_excel, lbl_log_text};
}

// The tab order with the strips' buttons on show after the header's, top to bottom and
// left to right, as they are laid out.
QList<QWidget*> MainWindow::focus_chain() const {
    QList<QWidget*> strip_buttons;
    for (QAbstractButton* b : strips->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(this) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) strip_buttons << b;
    }
    std::sort(strip_buttons.begin(), strip_buttons.end(), [this](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(strips, QPoint()), pb = b->mapTo(strips, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QList<QWidget*> chain;
    for (QWidget* w : tab_order()) {
        chain << (w->focusProxy() ? w->focusProxy() : w);
        if (w == btn_help) chain << strip_buttons;
    }
    return chain;
}

bool MainWindow::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focus_chain();
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    if (at < 0) return QWidget::focusNextPrevChild(next);
    for (qsizetype step = 1; step <= chain.size(); ++step) {
        const qsizetype i = (at + (next ? step : -step) + chain.size() * 2) % chain.size();
        QWidget* w = chain[i];
        if (w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// Tab goes through the header, the strips, the search bar, the feed and the status bar as
// they are laid out; Ctrl+F goes to the search entry, F1 opens the list of shortcuts. A
// click on a control takes the focus, so a key typed next never lands in a field left
// behind.
void MainWindow::wire_keyboard() {
    const QList<QWidget*> order = tab_order();
    // The journal switches are Tab's only: a click on one hands the focus to the feed,
    // where J, K and Space are meant for the items.
    for (ui::ClickLabel* journal : {lbl_log_excel, lbl_log_text}) journal->set_click_focus(feed);
    for (QWidget* w : order) {
        const bool own_policy =
            w == impact_entry || w == search_bar->entry || w == feed || w == lbl_log_excel || w == lbl_log_text;
        if (!own_policy) w->setFocusPolicy(Qt::StrongFocus);
    }
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    focus_ring = new ui::FocusRing(this);
    ui::on_click(btn_help, [this] { ui::show_shortcuts(this); });
}

// Every control's accessible name (and description where the name is not enough) in the
// active language; the switches' names carry their state (paint_switches).
void MainWindow::name_controls() {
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
    feed->setAccessibleName(qs(i18n::t("access.feed")));
    feed->setAccessibleDescription(qs(i18n::t("access.feed_desc")));
    if (QWidget* text = feed->focusProxy()) {
        text->setAccessibleName(feed->accessibleName());
        text->setAccessibleDescription(feed->accessibleDescription());
    }
    search_bar->entry->setAccessibleName(qs(i18n::t("access.search_entry")));
    search_bar->button->setAccessibleName(qs(i18n::t("bar.search")));
    lbl_log_text->setAccessibleDescription(lbl_log_text->toolTip());
    lbl_log_excel->setAccessibleDescription(lbl_log_excel->toolTip());
}

void MainWindow::set_tooltips() {
    btn_theme->setToolTip(qs(i18n::t("bar.theme_tip")));
    btn_theme->setAccessibleName(btn_theme->toolTip());
    btn_notify->setToolTip(qs(i18n::t("bar.notify_tip")));
    btn_notify->setAccessibleName(btn_notify->toolTip());
    btn_window->setToolTip(qs(i18n::t("bar.window_tip")));
    btn_window->setAccessibleName(btn_window->toolTip());
    lbl_log_text->setToolTip(qs(i18n::t("stat.log_tip")));
    lbl_log_excel->setToolTip(qs(i18n::t("stat.xlsx_tip")));
    btn_help->setToolTip(qs(i18n::t("bar.help_tip")));
    name_controls();
}

void MainWindow::build_header(long long impact_min) {
    header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(0);
    rows->addLayout(row);
    header_row_ = row;
    status_row_ = new QHBoxLayout();
    status_row_->setContentsMargins(12, 0, 8, 6);
    rows->addLayout(status_row_);
    title = plain_label(header, QStringLiteral("Ostrel"), ui::app_font(13, true));
    row->addWidget(title);
    row->addSpacing(6);
    lbl_status = new ui::ElidingLabel(qs(i18n::t("status.disconnected")), header);
    lbl_status->setFont(ui::app_font(10));
    row->addWidget(lbl_status, 1);
    row->addSpacing(12);

    controls = new QFrame(header);
    auto* bar = row_layout(controls, 0, 0, 0, 0);
    bar->setSpacing(4);
    const QFont f10 = ui::app_font(10);
    lbl_impact = plain_label(controls, qs(i18n::t("bar.impact")), f10);
    bar->addWidget(lbl_impact);
    impact_entry = new QLineEdit(controls);
    impact_entry->setFont(f10);
    impact_entry->setFixedWidth(impact_entry->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    impact_entry->setText(QString::number(impact_min));
    bar->addWidget(impact_entry);
    bar->addSpacing(8);
    btn_alarm = flat_button(controls, QString(), 6, f10);
    btn_voice = flat_button(controls, qs(i18n::t("bar.voice_lbl")), 6, f10);
    btn_notify = flat_button(controls, QStringLiteral("💬"), 6, f10);
    btn_topics = flat_button(controls, qs(i18n::t("bar.topics")), 6, f10);
    btn_filters = flat_button(controls, qs(i18n::t("bar.filters")), 6, f10);
    for (auto* b : {btn_alarm, btn_voice, btn_notify, btn_topics, btn_filters}) bar->addWidget(b);

    opt_lang = new QComboBox(controls);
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

    btn_theme = flat_button(controls, QString(), 6, f10);
    btn_clear = flat_button(controls, qs(i18n::t("bar.clear")), 6, f10);
    bar->addWidget(btn_theme);
    bar->addWidget(btn_clear);
    btn_window = flat_button(controls, QStringLiteral("☰"), 6, f10);
    auto* window_menu = new QMenu(btn_window);
    act_close_to_tray = window_menu->addAction(qs(i18n::t("bar.close_to_tray")));
    act_start_minimised = window_menu->addAction(qs(i18n::t("bar.start_minimised")));
    act_hide_quotes = window_menu->addAction(qs(i18n::t("bar.hide_quotes")));
    for (QAction* a : {act_close_to_tray, act_start_minimised, act_hide_quotes}) a->setCheckable(true);
    btn_window->setMenu(window_menu);
    bar->addWidget(btn_window);
    btn_help = flat_button(controls, QStringLiteral("?"), 6, f10);
    bar->addWidget(btn_help);
    row->addWidget(controls);
}

// Account at the left; at the right, from the edge inwards: clock, version, counter,
// text-journal switch, workbook switch.
void MainWindow::build_status_bar() {
    statusbar = new QFrame(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    statusbar->setFixedHeight(24);
    auto* row = row_layout(statusbar, 8, 0, 8, 0);
    row->setSpacing(8);
    const QFont f9 = ui::app_font(9);
    lbl_token_info = plain_label(statusbar, QString(), f9);
    lbl_token_info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(lbl_token_info);
    row->addStretch(1);
    lbl_log_excel = new ui::ClickLabel(statusbar);
    lbl_log_excel->setFont(f9);
    lbl_log_text = new ui::ClickLabel(statusbar);
    lbl_log_text->setFont(f9);
    lbl_count = plain_label(statusbar, qs(i18n::t("feed.count", {{"n", "0"}})), f9);
    lbl_version = plain_label(statusbar, QStringLiteral("v") + qs(std::string(version::VERSION)), f9);
    lbl_clock = plain_label(statusbar, QString(), f9);
    for (QLabel* l :
         {static_cast<QLabel*>(lbl_log_excel), static_cast<QLabel*>(lbl_log_text), lbl_count, lbl_version, lbl_clock}) {
        row->addWidget(l);
    }
}

void MainWindow::apply_colors(const themes::Palette& c) {
    setStyleSheet(QStringLiteral("QWidget#root{background-color:%1;}").arg(qs(c.bg)) + dialog_style(c));
    header->setStyleSheet(QStringLiteral("QFrame#header{background-color:%1;}").arg(qs(c.header_bg)));
    ui::set_colors(title, c.fg, c.header_bg);
    colors_ = &c;
    paint_connection();
    // The toolkit's own colours would put near-black text on the dark header.
    ui::set_colors(lbl_impact, c.fg, c.header_bg);
    ui::set_colors(impact_entry, c.fg, c.feed_bg);
    ui::set_menu_colors(opt_lang, c.fg, c.btn_bg, c.btn_active, 4);
    for (auto* b : {btn_alarm, btn_voice, btn_notify, btn_topics, btn_theme, btn_clear, btn_window, btn_help}) {
        ui::set_colors(b, c.fg, c.btn_bg, c.btn_active);
    }
    feedview::set_view_colors(*feed, c.fg, c.feed_bg);
    statusbar->setStyleSheet(QStringLiteral("QFrame#statusbar{background-color:%1;}").arg(qs(c.status_bg)));
    for (auto* l : {lbl_token_info, lbl_clock, lbl_version, lbl_count, static_cast<QLabel*>(lbl_log_text),
                    static_cast<QLabel*>(lbl_log_excel)}) {
        ui::set_colors(l, c.fg_dim, c.status_bg);
    }
    search_bar->apply_colors(c);
    reader->apply_colors(c);
    focus_ring->set_color(QColor(qs(c.link_fg)));
    paint_switches();
}

// The modal dialogs (sign-in, device conflict, token expiry) are children of the window,
// so these rules of its style sheet reach them.
QString MainWindow::dialog_style(const themes::Palette& c) {
    return QStringLiteral(
               "QDialog{background-color:%1;}"
               "QDialog QLabel{color:%2;background-color:transparent;}"
               "QDialog QLineEdit{color:%2;background-color:%3;border:1px solid %5;padding:2px;}"
               "QDialog QPushButton{color:%2;background-color:%4;border:1px solid %5;"
               "padding:4px 12px;min-width:64px;}"
               "QDialog QPushButton:hover,QDialog QPushButton:pressed{background-color:%5;}")
        .arg(qs(c.bg), qs(c.fg), qs(c.feed_bg), qs(c.btn_bg), qs(c.btn_active));
}

void MainWindow::relabel() {
    opt_lang->setCurrentIndex(opt_lang->findData(qs(i18n::get_lang())));
    lbl_impact->setText(qs(i18n::t("bar.impact")));
    btn_topics->setText(qs(i18n::t("bar.topics")));
    btn_filters->setText(qs(i18n::t("bar.filters")));
    btn_clear->setText(qs(i18n::t("bar.clear")));
    btn_voice->setText(qs(i18n::t("bar.voice_lbl")));
    act_close_to_tray->setText(qs(i18n::t("bar.close_to_tray")));
    act_start_minimised->setText(qs(i18n::t("bar.start_minimised")));
    act_hide_quotes->setText(qs(i18n::t("bar.hide_quotes")));
    reader->relabel();
    lbl_status->show_text(connection_text());
    set_tooltips();
    paint_switches();
    place_status();
}

void MainWindow::show_connection(const feed::StatusMessage& msg, feed::Connection state) {
    connection_msg_ = msg;
    lbl_status->show_text(connection_text());
    connection_kind_ = state;
    paint_connection();
    place_status();
}

// The connection line beside the title while its text fits there, else on a row of its
// own under the toolbar, where it has the window's width: trouble is never elided away.
void MainWindow::place_status() {
    const int room = width() - 20 - title->sizeHint().width() - 6 - 12 - controls->sizeHint().width();
    const bool below = lbl_status->fontMetrics().horizontalAdvance(lbl_status->text()) > room;
    if (below == status_below_) return;
    status_below_ = below;
    if (below) {
        header_row_->removeWidget(lbl_status);
        header_row_->insertStretch(STATUS_INDEX, 1);
        status_row_->addWidget(lbl_status, 1);
    } else {
        status_row_->removeWidget(lbl_status);
        delete header_row_->takeAt(STATUS_INDEX);
        header_row_->insertWidget(STATUS_INDEX, lbl_status, 1);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_status();
}

QString MainWindow::connection_text() const { return qs(i18n::t_json(connection_msg_.key, connection_msg_.vars)); }

void MainWindow::paint_connection() {
    if (colors_ == nullptr) return;
    const themes::Palette& c = *colors_;
    using feed::Connection;
    const Connection state = connection_kind_.value_or(Connection::none);
    const std::string& fg = !connection_kind_                                              ? c.fg
                            : state == Connection::connected                               ? c.connected_fg
                            : state == Connection::expired || state == Connection::trouble ? c.expired_fg
                                                                                           : c.fg_dim;
    ui::set_colors(lbl_status, fg, c.header_bg);
}

void MainWindow::show_theme(const std::string& theme) {
    btn_theme->setText(theme == "dark" ? QStringLiteral("☀") : QStringLiteral("🌙"));
}

void MainWindow::connect_actions(Actions a) {
    ui::bind_window_keys(*this, [this, quit = a.quit](ui::WindowKey key) {
        switch (key) {
            case ui::WindowKey::help: ui::show_shortcuts(this); break;
            case ui::WindowKey::search:
                search_bar->entry->setFocus(Qt::ShortcutFocusReason);
                search_bar->entry->selectAll();
                break;
            case ui::WindowKey::quit: quit(); break;
            case ui::WindowKey::none: break;
        }
    });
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
    lbl_log_excel->set_on_click(a.log_excel);
    lbl_log_text->set_on_click(a.log_text);
}

void MainWindow::show_switches(const Switches& switches) {
    switches_ = switches;
    paint_switches();
}

void MainWindow::paint_switches() {
    if (colors_ == nullptr) return;
    const themes::Palette& c = *colors_;
    btn_alarm->setText(qs(i18n::t(switches_.alarm ? "bar.alarm_on" : "bar.alarm_off")));
    ui::set_colors(btn_alarm, c.fg, switches_.alarm ? c.pos_bg : c.btn_bg, c.btn_active);
    // The light palette's "on" and "off" backgrounds are nearly alike: a bar under the
    // text tells them apart (an empty bar keeps the button's size).
    for (auto [button, on] : {std::pair{btn_voice, switches_.voice}, std::pair{btn_notify, switches_.notifications}}) {
        ui::set_colors(button, c.fg, on ? c.pos_bg : c.btn_bg, c.btn_active);
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral("QPushButton{border-bottom:2px solid %1;padding-bottom:0px;}")
                                  .arg(on ? qs(c.pos_fg) : QStringLiteral("transparent")));
    }
    // A filter in force: the link colour under the text, and a tooltip that says why the
    // feed may hold less than the relay sends.
    ui::set_colors(btn_filters, c.fg, filters_active_ ? c.pos_bg : c.btn_bg, c.btn_active);
    btn_filters->setStyleSheet(btn_filters->styleSheet() +
                               QStringLiteral("QPushButton{border-bottom:2px solid %1;padding-bottom:0px;}")
                                   .arg(filters_active_ ? qs(c.link_fg) : QStringLiteral("transparent")));
    btn_filters->setToolTip(qs(i18n::t(filters_active_ ? "bar.filters_on_tip" : "bar.filters_tip")));
    const auto name = [](QWidget* w, const char* what, bool on) {
        w->setAccessibleName(qs(i18n::t(what) + ": " + i18n::t(on ? "access.on" : "access.off")));
    };
    name(btn_alarm, "access.alarm", switches_.alarm);
    name(btn_voice, "access.voice", switches_.voice);
    name(btn_notify, "bar.notify_tip", switches_.notifications);
    name(lbl_log_text, "access.log", switches_.log_text);
    name(lbl_log_excel, "access.xlsx", switches_.log_excel);
    act_close_to_tray->setChecked(switches_.close_to_tray);
    act_start_minimised->setChecked(switches_.start_minimised);
    act_hide_quotes->setChecked(switches_.hide_quotes);
    paint_journal_switch(*lbl_log_text, switches_.log_text, "stat.log_on", "stat.log_off");
    paint_journal_switch(*lbl_log_excel, switches_.log_excel, "stat.xlsx_on", "stat.xlsx_off");
}

void MainWindow::show_filters_active(bool active) {
    filters_active_ = active;
    paint_switches();
}

void MainWindow::paint_journal_switch(QLabel& label, bool on, const char* on_key, const char* off_key) {
    label.setText(qs(i18n::t(on ? on_key : off_key)));
    ui::set_colors(&label, on ? colors_->switch_on_fg : colors_->switch_off_fg, colors_->status_bg);
}

std::string MainWindow::impact_text() const { return ui::ss(impact_entry->text()); }

std::optional<std::string> MainWindow::end_impact_entry() {
    std::optional<std::string> edit;
    if (impact_entry->isModified()) edit = impact_text();
    impact_entry->blockSignals(true);
    return edit;
}

void MainWindow::show_impact(long long value) { impact_entry->setText(QString::number(value)); }

void MainWindow::show_time(const QString& hh_mm_ss) { ui::set_ticking_text(lbl_clock, hh_mm_ss); }

}  // namespace ostrel
