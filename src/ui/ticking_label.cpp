/*
 * Keeps a ticking label at a fixed size that is measured again only when its text's length
 * changes.
 */
#include "ui/ticking_label.h"

namespace ostrel::ui {

void set_ticking_text(QLabel* label, const QString& text) {
    // The size is kept only when it is already fixed and the length is the same: "12:59" to
    // "13:00" keeps it, while "9:59" to "10:00" measures again.
    const bool fitted = label->minimumSize() == label->maximumSize() && label->text().size() == text.size();
    label->setText(text);
    if (fitted) return;
    label->setMinimumSize(0, 0);
    label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize hint = label->sizeHint();
    label->setFixedSize(hint.width() + label->fontMetrics().horizontalAdvance(QLatin1Char('0')), hint.height());
}

}  // namespace ostrel::ui
