#pragma once
// The list of the window's keyboard shortcuts, in the active language, as a small dialog
// of the main window (whose style sheet gives it the theme's colours).
#include <QString>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace ostrel::ui {

// Each shortcut: its keys and what they do, in the active language.
std::vector<std::pair<QString, QString>> shortcut_rows();

// Opens the list over `parent` (window-modal, deleted when closed); Escape or its button
// closes it.
QDialog* show_shortcuts(QWidget* parent);

}  // namespace ostrel::ui
