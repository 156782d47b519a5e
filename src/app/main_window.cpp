// The main window: built once, coloured from the active palette, and wired to the
// operations of App.
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    toolbar->show_theme(theme);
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
        {connection_line, "connection_line"},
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
    };
    for (const auto& [part, name] : parts) part->setObjectName(QLatin1String(name));
}

QList<QWidget*> MainWindow::tab_order() const {
    return toolbar->tab_order() +
           QList<QWidget*>{search_bar->entry, search_bar->button, feed, lbl_log_excel, lbl_log_text};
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
    const QList<QWidget*> header_order = toolbar->tab_order();
    QList<QWidget*> chain;
    for (QWidget* w : tab_order()) {
        chain << (w->focusProxy() ? w->focusProxy() : w);
        if (w == header_order.back()) chain << strip_buttons;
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
// behind (the toolbar's controls take it themselves).
void MainWindow::wire_keyboard() {
    const QList<QWidget*> order = tab_order();
    // The journal switches are Tab's only: a click on one hands the focus to the feed,
    // where J, K and Space are meant for the items.
    for (ui::ClickLabel* journal : {lbl_log_excel, lbl_log_text}) journal->set_click_focus(feed);
    search_bar->button->setFocusPolicy(Qt::StrongFocus);
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    focus_ring = new ui::FocusRing(this);
}

// Every control's accessible name (and description where the name is not enough) in the
// active language; the switches' names carry their state (paint_switches).
void MainWindow::name_controls() {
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
    lbl_log_text->setToolTip(qs(i18n::t("stat.log_tip")));
    lbl_log_excel->setToolTip(qs(i18n::t("stat.xlsx_tip")));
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
    auto* below = new QHBoxLayout();
    below->setContentsMargins(12, 0, 8, 6);
    rows->addLayout(below);
    title = plain_label(header, QStringLiteral("Ostrel"), ui::app_font(13, true));
    row->addWidget(title);
    row->addSpacing(6);
    connection_line = new ConnectionLine(header, *row, STATUS_INDEX, *below);
    row->addSpacing(12);
    toolbar = new Toolbar(header, impact_min);
    row->addWidget(toolbar);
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
    connection_line->apply_colors(c);
    toolbar->apply_colors(c);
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
    toolbar->relabel();
    reader->relabel();
    connection_line->relabel();
    set_tooltips();
    paint_switches();
    place_connection();
}

void MainWindow::show_connection(const feed::StatusMessage& msg, feed::Connection state) {
    connection_line->show_connection(msg, state);
    place_connection();
}

// The room the header's row leaves the connection line beside the title and the toolbar.
void MainWindow::place_connection() {
    connection_line->place(width() - 20 - title->sizeHint().width() - 6 - 12 - toolbar->sizeHint().width());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_connection();
}

void MainWindow::show_theme(const std::string& theme) { toolbar->show_theme(theme); }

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
    toolbar->connect_actions(a);
    lbl_log_excel->set_on_click(a.log_excel);
    lbl_log_text->set_on_click(a.log_text);
}

void MainWindow::show_switches(const Switches& switches) {
    switches_ = switches;
    paint_switches();
}

void MainWindow::paint_switches() {
    if (colors_ == nullptr) return;
    toolbar->paint_switches(switches_, filters_active_);
    name_switch(*lbl_log_text, "access.log", switches_.log_text);
    name_switch(*lbl_log_excel, "access.xlsx", switches_.log_excel);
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

std::string MainWindow::impact_text() const { return toolbar->impact_text(); }

std::optional<std::string> MainWindow::end_impact_entry() { return toolbar->end_impact_entry(); }

void MainWindow::show_impact(long long value) { toolbar->show_impact(value); }

void MainWindow::show_time(const QString& hh_mm_ss) { ui::set_ticking_text(lbl_clock, hh_mm_ss); }

}  // namespace ostrel
