#pragma once
// The header's toolbar: the impact entry, the switches (alarm, voice, notifications), the
// Topics and Filters buttons, the language, the theme, Clear, the window's menu and the
// list of shortcuts. It draws the switches' states and names; what its controls do is
// handed in.
#include <QFrame>
#include <functional>
#include <optional>
#include <string>

#include "app/switches.h"
#include "ui/themes.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

// What the window's controls do: the toolbar's, the status bar's journal switches and Ctrl+Q.
struct WindowActions {
    std::function<void()> impact_confirmed, alarm, voice, topics, filters, theme, clear, log_text, log_excel;
    std::function<void()> notifications, close_to_tray, start_minimised, hide_quotes;
    std::function<void(const std::string& code)> language;
    std::function<void()> quit;  // Ctrl+Q
};

class Toolbar : public QFrame {
  public:
    // `impact_min` is the impact entry's first text.
    Toolbar(QWidget* parent, long long impact_min);

    void connect_actions(const WindowActions& a);
    void apply_colors(const themes::Palette& c);
    // The texts, tooltips and accessible names of the active language.
    void relabel();
    // The theme button offers the other theme: a moon in the light one, a sun in the dark.
    void show_theme(const std::string& theme);
    // The switches, and the Filters button while a saved filter is in force, with the
    // texts, colours and names of their states.
    void paint_switches(const Switches& switches, bool filters_active);

    std::string impact_text() const;
    void show_impact(long long value);
    // The entry's edit that was not confirmed yet, if any; from here on it reports nothing.
    std::optional<std::string> end_impact_entry();

    // Its controls in the order Tab visits them.
    QList<QWidget*> tab_order() const;

  private:
    void build(long long impact_min);
    void name_parts();
    void name_controls();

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
    const themes::Palette* colors_ = nullptr;  // the palette in force
};

// A switch's accessible name: what it switches and its state, in the active language.
void name_switch(QWidget& control, const char* what, bool on);

}  // namespace ostrel
