/*
 * Builds and colours the parts shared by the selection windows. init_window turns a widget into a
 * top-level window that deletes itself on close, then colours it through apply_window_colors. That
 * style sheet is scoped to the window's object name. Labels and buttons made here pick their
 * colours from the sheet through the "role" property that set_role sets, so applying the sheet
 * again recolours them. bring_to_front and show_over place a window that is already built, and
 * set_width_chars and set_plain_text adjust single widgets.
 */
#include "ui/window_parts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "ui/widgets.h"

namespace ostrel::selection {

using ui::qs;

void init_window(QWidget& win, const QString& object_name, const std::string& title, const themes::Palette& colors) {
    win.setWindowFlag(Qt::Window);
    win.setAttribute(Qt::WA_DeleteOnClose);
    // The object name must be set before the colours, because apply_window_colors reads it back
    // into every selector of the sheet.
    win.setObjectName(object_name);
    win.setWindowTitle(qs(title));
    apply_window_colors(win, colors);
}

void apply_window_colors(QWidget& win, const themes::Palette& c) {
    // %1 the window; the rest the palette's colours (%9 the state colour of a fault).
    static const QString SHEET = QStringLiteral(
        "#%1{background-color:%2;}"
        "#%1 QLabel{color:%3;background:transparent;}"
        "#%1 QLabel[role=\"dim\"],#%1 QLineEdit[role=\"dim\"]{color:%4;}"
        "#%1 QLabel[role=\"link\"]{color:%5;}"
        "#%1 QLabel[role=\"error\"]{color:%9;}"
        "#%1 QCheckBox{color:%3;background:transparent;spacing:6px;}"
        "#%1 QCheckBox::indicator{width:12px;height:12px;border:1px solid %4;border-radius:2px;"
        "background-color:%2;}"
        "#%1 QCheckBox::indicator:checked{background-color:%5;border-color:%5;}"
        "#%1 QLineEdit{color:%3;background-color:%6;border:1px solid %4;border-radius:2px;padding:1px 3px;"
        "selection-background-color:%5;selection-color:%6;}"
        "#%1 QLineEdit:focus{border-color:%5;}"
        "#%1 QPushButton{color:%3;background-color:%7;border:none;}"
        "#%1 QPushButton:hover,#%1 QPushButton:pressed{background-color:%8;}"
        "#%1 QScrollArea,#%1 QScrollArea>QWidget>QWidget{background:transparent;}");
    // Every rule is prefixed with "#" and the window's object name, so for a window named "topics"
    // a rule becomes "#topics QLabel{...}". It then reaches only widgets inside that window.
    win.setStyleSheet(SHEET.arg(win.objectName(), qs(c.bg), qs(c.fg), qs(c.fg_dim), qs(c.link_fg), qs(c.feed_bg),
                                qs(c.btn_bg), qs(c.btn_active), qs(c.expired_fg)));
}

void bring_to_front(QWidget& win) {
    // show() alone leaves a minimised window minimised, so it is restored first. raise and
    // activateWindow then put it on top and give it the keyboard.
    if (win.isMinimized()) win.showNormal();
    win.show();
    win.raise();
    win.activateWindow();
}

void show_over(QWidget& win, const QWidget& over) {
    // adjustSize runs first so width() and height() describe the current contents. Without it the
    // centring would use an earlier size.
    win.adjustSize();
    const QRect area = over.window()->frameGeometry();
    // The window's size is taken off half of itself around the centre. For example, with the main
    // window's frame centred at (500,400) and a window of 200×100, the window is moved to
    // (400,350).
    win.move(area.center() - QPoint(win.width() / 2, win.height() / 2));
    win.show();
}

QLabel* text_label(QWidget* parent, const std::string& text, const QFont& font, QMargins pad, const char* role) {
    auto* label = new QLabel(parent);
    // Plain text format keeps a text containing '<' from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(qs(text));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(pad);
    set_role(label, role);
    return label;
}

QPushButton* flat_button(QWidget* parent, const std::string& text, int pad_x) {
    auto* button = new QPushButton(parent);
    set_plain_text(button, text);
    ui::make_flat(button, pad_x);
    return button;
}

void set_role(QWidget* widget, const char* role) {
    // An empty role leaves the property unset, so the widget follows the sheet's general QLabel or
    // QLineEdit rule. `role` must not be null, since it is read at once.
    if (*role != '\0') widget->setProperty("role", QString::fromLatin1(role));
}

void set_width_chars(QLineEdit* entry, int chars) {
    QStyleOptionFrame option;
    option.initFrom(entry);
    // The content size is the advance of '0' times `chars`, by one line of height. For example,
    // with '0' at 7 px and 20 chars that is 140 px; the style then adds its frame and padding, and
    // the text margins are added after that.
    const QSize text(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars, entry->fontMetrics().height());
    const QSize size = entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, entry);
    entry->setFixedWidth(size.width() + entry->textMargins().left() + entry->textMargins().right());
}

void set_plain_text(QAbstractButton* button, const std::string& text) {
    // Each '&' is doubled so Qt shows it literally: "A & B" becomes "A && B" and displays as "A &
    // B", with no shortcut.
    button->setText(qs(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace ostrel::selection
