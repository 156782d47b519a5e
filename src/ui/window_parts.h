#pragma once
// Pieces shared by the topics and filters windows: the window itself, its texts,
// buttons and entries. Colours come from one style sheet on the window, made from the
// palette in force, so setting it again recolours every widget, later rows included.
#include <QMargins>
#include <string>

#include "ui/themes.h"

class QAbstractButton;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace ostrel::selection {

// Makes `win` a window of its own (over its parent, when it has one), titled, coloured
// from `colors`, deleted once closed.
void init_window(QWidget& win, const QString& object_name, const std::string& title, const themes::Palette& colors);

// Colours `win` and all its widgets from `colors`: texts `fg` on `bg` (a label's role
// "dim" in `fg_dim`, "link" in `link_fg`), entries `fg` on `feed_bg`, tick boxes an
// empty box when off and a filled one when on, buttons in the button colours; a label
// of role "error" (a refused entry's reason) in the state colour of a fault, `expired_fg`.
void apply_window_colors(QWidget& win, const themes::Palette& colors);

// Shows the window over the others, restored when minimised, with the keyboard focus.
void bring_to_front(QWidget& win);
// Shows the window centred over `over` (its main window), not where the desktop would
// first put a new window.
void show_over(QWidget& win, const QWidget& over);

// A plain-text label anchored to the left, inside `pad`; `role` is "", "dim", "link" or "error".
QLabel* text_label(QWidget* parent, const std::string& text, const QFont& font, QMargins pad, const char* role = "");

// A flat, borderless button.
QPushButton* flat_button(QWidget* parent, const std::string& text, int pad_x);

// Gives `widget` a colour role of the window's style sheet ("dim", "link").
void set_role(QWidget* widget, const char* role);

// As wide as `chars` average characters of its font.
void set_width_chars(QLineEdit* entry, int chars);

// Text shown as it is: '&' would otherwise mark a keyboard shortcut.
void set_plain_text(QAbstractButton* button, const std::string& text);

}  // namespace ostrel::selection
