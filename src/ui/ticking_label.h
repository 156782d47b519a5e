#pragma once
// Labels whose text changes every second in its digits only: the clock, a countdown.
#include <QLabel>
#include <QString>

namespace ostrel::ui {

// Sets the text of a ticking label. The label keeps a fixed size, measured with a digit to
// spare and measured again only when the text's length changes, so a new time repaints the
// label alone instead of laying out its row again.
void set_ticking_text(QLabel* label, const QString& text);

}  // namespace ostrel::ui
