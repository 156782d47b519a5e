#pragma once
// Pieces shared by the topics and filters windows: the window itself, its texts,
// buttons and entries, coloured from the palette in force when the window opens.
#include <QMargins>
#include <string>

#include "app/themes.h"

class QAbstractButton;
class QCheckBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace ostrel::selection {

// Makes `win` a window of its own (over its parent, when it has one), titled, with
// background `bg`, deleted once closed.
void init_window(QWidget& win, const QString& object_name, const std::string& title, const std::string& bg);

// Shows the window over the others, restored when minimised, with the keyboard focus.
void bring_to_front(QWidget& win);

// A plain-text label anchored to the left, inside `pad`.
QLabel* text_label(QWidget* parent, const std::string& text, const QFont& font, const std::string& fg,
                   const std::string& bg, QMargins pad);

// A flat, borderless button in the palette's button colours.
QPushButton* flat_button(QWidget* parent, const std::string& text, int pad_x, const themes::Palette& colors);

// Text `fg` on `bg` with the tick box filled with `fill`.
void color_check_box(QCheckBox* box, const std::string& fg, const std::string& bg, const std::string& fill);

// As wide as `chars` average characters of its font.
void set_width_chars(QLineEdit* entry, int chars);

// Text shown as it is: '&' would otherwise mark a keyboard shortcut.
void set_plain_text(QAbstractButton* button, const std::string& text);

}  // namespace ostrel::selection
