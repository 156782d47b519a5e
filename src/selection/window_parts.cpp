/*
 * Small helpers shared by the selection windows. They make a top-level window that is deleted on
 * close, raise an existing window and build plain-text labels and buttons. They also colour tick
 * boxes through their palette and size line edits by a count of characters.
 */
#include "selection/window_parts.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "app/widgets.h"

namespace ostrel::selection {

using ui::qs;

void init_window(QWidget& win, const QString& object_name, const std::string& title, const std::string& bg) {
    win.setWindowFlag(Qt::Window);
    // A closed window is destroyed, which nulls the QPointer slots tracking it.
    win.setAttribute(Qt::WA_DeleteOnClose);
    win.setObjectName(object_name);
    win.setWindowTitle(qs(title));
    // The selector is scoped to the object name, so only the window itself takes this background
    // and its children do not.
    win.setStyleSheet(QStringLiteral("QWidget#%1{background-color:%2;}").arg(object_name, qs(bg)));
}

void bring_to_front(QWidget& win) {
    // showNormal first restores a minimised window; raise and activateWindow then bring it
    // forward.
    if (win.isMinimized()) win.showNormal();
    win.show();
    win.raise();
    win.activateWindow();
}

QLabel* text_label(QWidget* parent, const std::string& text, const QFont& font, const std::string& fg,
                   const std::string& bg, QMargins pad) {
    auto* label = new QLabel(parent);
    // Plain text, so markup characters in labels are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(qs(text));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(pad);
    ui::set_colors(label, fg, bg);
    return label;
}

QPushButton* flat_button(QWidget* parent, const std::string& text, int pad_x, const themes::Palette& colors) {
    auto* button = new QPushButton(parent);
    set_plain_text(button, text);
    ui::make_flat(button, pad_x);
    ui::set_colors(button, colors.fg, colors.btn_bg, colors.btn_active);
    return button;
}

void color_check_box(QCheckBox* box, const std::string& fg, const std::string& bg, const std::string& fill) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, QColor(qs(fg)));
    palette.setColor(QPalette::Text, QColor(qs(fg)));  // the tick
    palette.setColor(QPalette::Window, QColor(qs(bg)));
    // Base fills the box itself; Window is the background behind it, painted because autofill is
    // on.
    palette.setColor(QPalette::Base, QColor(qs(fill)));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

void set_width_chars(QLineEdit* entry, int chars) {
    QStyleOptionFrame option;
    option.initFrom(entry);
    // Text size is chars widths of '0' by one line height: 10 chars at 7 px each gives 70 px, and
    // the style then adds its frame.
    const QSize text(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars, entry->fontMetrics().height());
    const QSize size = entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, entry);
    entry->setFixedWidth(size.width() + entry->textMargins().left() + entry->textMargins().right());
}

void set_plain_text(QAbstractButton* button, const std::string& text) {
    // Each & is doubled so Qt shows it literally instead of taking it as a shortcut mark: "A&B"
    // becomes "A&&B".
    button->setText(qs(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace ostrel::selection
