#pragma once
// The main window: the header (title, connection label, toolbar), the strips, the
// search bar, the feed and the status bar. It owns its widgets and draws the
// preferences' switches; what its controls do is handed in (connect_actions).
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/switches.h"
#include "banners/strips.h"
#include "relay/connection.h"
#include "relay/records.h"
#include "ui/themes.h"

class QAction;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrel::feedview {
class ReaderPlace;
class SearchBar;
class TaggedTextView;
}  // namespace ostrel::feedview

namespace ostrel::ui {
class ClickLabel;
class ElidingLabel;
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
    struct Actions {
        std::function<void()> impact_confirmed, alarm, voice, topics, filters, theme, clear, log_text, log_excel;
        std::function<void()> notifications, close_to_tray, start_minimised, hide_quotes;
        std::function<void(const std::string& code)> language;
        std::function<void()> quit;  // Ctrl+Q
    };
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

    // The connection line: `msg` in the active language, in the colour of `state`
    // (connected; expired and trouble in the fault colour; else the dimmed one), which it
    // keeps through theme and language switches.
    void show_connection(const feed::StatusMessage& msg, feed::Connection state);

    // What the controllers draw into.
    feedview::TaggedTextView& feed_view() const { return *feed; }
    feedview::ReaderPlace& reader_place() const { return *reader; }
    QLabel& count_label() const { return *lbl_count; }
    banners::Strips& strip_stack() const { return *strips; }
    feedview::SearchBar& search_area() const { return *search_bar; }
    ui::ElidingLabel& status_label() const { return *lbl_status; }
    QLabel& account_label() const { return *lbl_token_info; }

    // The controls that Tab visits, in the order it visits them (the buttons of the
    // strips on show come between the header's and the search bar's).
    QList<QWidget*> tab_order() const;

  protected:
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Header and toolbar.
    QFrame* header = nullptr;
    QLabel* title = nullptr;
    // Elided with "…" (the whole text as its tooltip) rather than squeezing the toolbar.
    ui::ElidingLabel* lbl_status = nullptr;
    QFrame* controls = nullptr;
    QLabel* lbl_impact = nullptr;
    QLineEdit* impact_entry = nullptr;
    QPushButton* btn_alarm = nullptr;
    QPushButton* btn_voice = nullptr;
    QPushButton* btn_notify = nullptr;  // the desktop notifications switch
    QPushButton* btn_topics = nullptr;
    QPushButton* btn_filters = nullptr;
    QComboBox* opt_lang = nullptr;
    QPushButton* btn_theme = nullptr;
    QPushButton* btn_clear = nullptr;
    // The window's own settings: close to the tray, start minimised (checkable entries).
    QPushButton* btn_window = nullptr;
    QAction* act_close_to_tray = nullptr;
    QAction* act_start_minimised = nullptr;
    QAction* act_hide_quotes = nullptr;  // quote lines kept out of the feed
    QPushButton* btn_help = nullptr;     // the list of keyboard shortcuts (also F1)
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
    QString connection_text() const;
    void paint_connection();
    void place_status();
    void build_header(long long impact_min);
    void build_status_bar();
    void wire_keyboard();
    void set_tooltips();
    // Each part is named after its member, so tests and tools find it (findChild).
    void name_parts();
    void paint_switches();
    void paint_journal_switch(QLabel& label, bool on, const char* on_key, const char* off_key);

    const themes::Palette* colors_ = nullptr;     // the palette in force
    std::optional<feed::Connection> connection_kind_;  // none before the first connection status
    feed::StatusMessage connection_msg_{"status.disconnected", nullptr};
    Switches switches_;  // as last shown
    bool filters_active_ = false;
    QHBoxLayout* header_row_ = nullptr;  // title, connection line, toolbar
    QHBoxLayout* status_row_ = nullptr;  // the connection line when the first row is too narrow
    bool status_below_ = false;
};

}  // namespace ostrel
