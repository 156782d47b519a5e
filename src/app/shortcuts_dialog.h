#pragma once
// The list of the window's keyboard shortcuts, in the active language, as a small dialog
// of the main window (whose style sheet gives it the theme's colours).
#include <QKeySequence>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace ostrel::ui {

// The window's shortcuts that the window itself binds; the other keys of the list are
// handled by the part that has the focus (the feed, the search entry, a dialog).
enum class WindowKey { none, help, search, quit };

// Each shortcut: its keys and what they do, in the active language.
std::vector<std::pair<QString, QString>> shortcut_rows();

// Binds the window's own shortcuts of the list to `command`, called with the one pressed.
void bind_window_keys(QWidget& window, const std::function<void(WindowKey)>& command);

// Opens the list over `parent` (window-modal, deleted when closed); Escape or its button
// closes it.
QDialog* show_shortcuts(QWidget* parent);

}  // namespace ostrel::ui
