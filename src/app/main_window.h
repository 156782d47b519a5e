#pragma once
// The main window: the header (title, connection line, toolbar), the strips, the search
// bar, the feed and the status bar, and the order Tab visits them in. It owns its widgets
// and draws the preferences' switches; what its controls do is handed in
// (connect_actions).
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/connection_line.h"
#include "app/switches.h"
#include "app/toolbar.h"
#include "banners/strips.h"
#include "relay/connection.h"
#include "relay/records.h"
#include "ui/themes.h"

class QFrame;
class QLabel;

namespace ostrel::feedview {
class ReaderPlace;
class SearchBar;
class TaggedTextView;
}  // namespace ostrel::feedview

namespace ostrel::ui {
class ClickLabel;
class FocusRing;
}  // namespace ostrel::ui

namespace ostrel {

class MainWindow : public QWidget {
  public:
    // `impact_min` is the impact entry's first text; `theme` picks the theme button's icon;
    // `dismissed` and `persist` go to the strips.
    MainWindow(const std::string& theme, long long impact_min, const banners::Dismissals& dismissed,
               banners::Strips::PersistFn persist);

    // The colours of the palette on every widget but the feed's tags and the switches.
    void apply_colors(const themes::Palette& c);
    // The texts of the active language.
    void relabel();
    // The theme button offers the other theme: a moon in the light one, a sun in the dark.
    void show_theme(const std::string& theme);
    // What the toolbar's and the status bar's controls do.
    using Actions = WindowActions;
    void connect_actions(Actions actions);
    // The switches with the texts and colours of their states.
    void show_switches(const Switches& switches);
    // The Filters button's look and tooltip while a saved filter is in force.
    void show_filters_active(bool active);
    bool filters_shown_active() const { return filters_active_; }
    // The impact entry's text, and the value it shows once confirmed.
    std::string impact_text() const;
    void show_impact(long long value);
    // At the window's end: the entry's edit that was not confirmed yet, if any; from here
    // on the entry reports nothing.
    std::optional<std::string> end_impact_entry();
    void show_time(const QString& hh_mm_ss);

    // The connection line shows `msg` in the colour of `state` (ConnectionLine).
    void show_connection(const feed::StatusMessage& msg, feed::Connection state);

    // What the controllers draw into.
    feedview::TaggedTextView& feed_view() const { return *feed; }
    feedview::ReaderPlace& reader_place() const { return *reader; }
    QLabel& count_label() const { return *lbl_count; }
    banners::Strips& strip_stack() const { return *strips; }
    feedview::SearchBar& search_area() const { return *search_bar; }
    QLabel& account_label() const { return *lbl_token_info; }

    // The controls that Tab visits, in the order it visits them (the buttons of the
    // strips on show come between the header's and the search bar's).
    QList<QWidget*> tab_order() const;

  protected:
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Header: title, connection line, toolbar.
    QFrame* header = nullptr;
    QLabel* title = nullptr;
    ConnectionLine* connection_line = nullptr;
    Toolbar* toolbar = nullptr;
    // The strips between the header and the search bar, each hidden until shown.
    banners::Strips* strips = nullptr;
    // Search bar, feed, status bar.
    feedview::SearchBar* search_bar = nullptr;
    QFrame* feed_frame = nullptr;
    feedview::TaggedTextView* feed = nullptr;
    feedview::ReaderPlace* reader = nullptr;  // the feed's place and its marker of new items
    QFrame* statusbar = nullptr;
    QLabel* lbl_token_info = nullptr;
    QLabel* lbl_clock = nullptr;
    QLabel* lbl_version = nullptr;
    QLabel* lbl_count = nullptr;
    ui::ClickLabel* lbl_log_text = nullptr;
    ui::ClickLabel* lbl_log_excel = nullptr;
    ui::FocusRing* focus_ring = nullptr;

    QList<QWidget*> focus_chain() const;
    void name_controls();
    static constexpr int STATUS_INDEX = 2;  // in the header's row: title, spacing, status
    static QString dialog_style(const themes::Palette& c);
    void place_connection();
    void build_header(long long impact_min);
    void build_status_bar();
    void wire_keyboard();
    void set_tooltips();
    // Each part is named after its member, so tests and tools find it (findChild).
    void name_parts();
    void paint_switches();
    void paint_journal_switch(QLabel& label, bool on, const char* on_key, const char* off_key);

    const themes::Palette* colors_ = nullptr;  // the palette in force
    Switches switches_;                        // as last shown
    bool filters_active_ = false;
};

}  // namespace ostrel
