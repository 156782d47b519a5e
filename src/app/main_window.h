#pragma once
// The main window: the header (title, connection label, toolbar), the strips, the
// search bar, the feed and the status bar. It owns its widgets; App's operations fill
// them and react to them (App::_build_ui wires the clicks).
#include <QWidget>
#include <string>

#include "app/themes.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrel::feedview {
class SearchBar;
class TaggedTextView;
}  // namespace ostrel::feedview

namespace ostrel::ui {
class ClickLabel;
}

namespace ostrel {

class MainWindow : public QWidget {
public:
    // `impact_min` is the impact entry's first text; `theme` picks the theme button's icon.
    MainWindow(const std::string& theme, long long impact_min);

    // The colours of the palette on every widget but the feed's tags and the switches.
    void apply_colors(const themes::Palette& c);
    // The texts of the active language.
    void relabel();
    // The theme button offers the other theme: a moon in the light one, a sun in the dark.
    void show_theme(const std::string& theme);

    // Header and toolbar.
    QFrame* header = nullptr;
    QLabel* title = nullptr;
    QLabel* lbl_status = nullptr;
    QFrame* controls = nullptr;
    QLabel* lbl_impact = nullptr;
    QLineEdit* impact_entry = nullptr;
    QPushButton* btn_alarm = nullptr;
    QPushButton* btn_voice = nullptr;
    QPushButton* btn_topics = nullptr;
    QPushButton* btn_filters = nullptr;
    QComboBox* opt_lang = nullptr;
    QPushButton* btn_theme = nullptr;
    QPushButton* btn_clear = nullptr;
    // Strips between the header and the search bar, hidden until their owners show them.
    QFrame* banner = nullptr;
    QLabel* banner_label = nullptr;
    QPushButton* btn_update_dismiss = nullptr;
    QPushButton* btn_update_dl = nullptr;
    QFrame* notice_box = nullptr;
    QFrame* holiday_box = nullptr;
    QFrame* weekend_box = nullptr;
    QLabel* weekend_label = nullptr;
    QPushButton* btn_weekend_dismiss = nullptr;
    // Search bar, feed, status bar.
    feedview::SearchBar* search_bar = nullptr;
    QFrame* feed_frame = nullptr;
    feedview::TaggedTextView* feed = nullptr;
    QFrame* statusbar = nullptr;
    QLabel* lbl_token_info = nullptr;
    QLabel* lbl_clock = nullptr;
    QLabel* lbl_version = nullptr;
    QLabel* lbl_count = nullptr;
    ui::ClickLabel* lbl_log_text = nullptr;
    ui::ClickLabel* lbl_log_excel = nullptr;

private:
    void build_header(long long impact_min);
    void build_strips(QVBoxLayout* main);
    void build_status_bar();
};

}  // namespace ostrel
