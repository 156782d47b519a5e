/*
 * Shared font setup, string conversions, clickable and eliding labels, style-sheet colouring and
 * flat buttons. The colouring helpers replace a widget's whole style sheet: make_flat records its
 * padding as a property so that a later set_colors can write it back, and both colour helpers
 * record the colours they set as properties. Button clicks and label activations run their actions
 * under guard(), and flat buttons get an event filter so that Enter acts like Space.
 */
#include "ui/widgets.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include "ui/ui_thread.h"

namespace ostrel::ui {

namespace {
// Built once from FONT_FAMILY, so that every helper here names the same family.
const QString FAMILY = QString::fromLatin1(FONT_FAMILY);
}

// The listed families are substitutes for the one family, tried in this order.
void install_font_fallbacks() {
#if defined(_WIN32)
    // Windows' own colour emoji, then its symbols (the feed's actions, the toolbar's icons).
    QFont::insertSubstitutions(FAMILY, {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI Symbol")});
#else
    QFont::insertSubstitutions(
        FAMILY, {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
#endif
}

QFont app_font(int point_size, bool bold) {
    QFont font(FAMILY, point_size);
    font.setBold(bold);
    return font;
}

// QString::fromStdString and toStdString read and write UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QString& text) { return text.toStdString(); }

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the label counts, so pressing and dragging off the label cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click_) {
        guard(on_click_);
        // The focus moves with MouseFocusReason, which FocusRing treats as a click, so no frame
        // appears.
        if (click_focus_) click_focus_->setFocus(Qt::MouseFocusReason);
    }
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Space, Return or Enter are used up only when there is a handler; otherwise QLabel handles
    // them.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && on_click_) {
        guard(on_click_);
        return;
    }
    QLabel::keyPressEvent(event);
}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Plain text only, so the label never reads its text as markup.
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::show_text(const QString& text) {
    // setText alone does not refresh the tooltip, so show_text does it here.
    setText(text);
    update_tooltip();
}

// Room for the ellipsis alone: the rest of the row decides how much of the text shows.
QSize ElidingLabel::minimumSizeHint() const {
    // Keeps QLabel's own minimum height and only narrows the width.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
            QLabel::minimumSizeHint().height()};
}

QString ElidingLabel::shown_text() const {
    // Elides on the right to the width of the contents rectangle; when the text fits, it comes
    // back unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// The whole text as a tooltip, escaped: a tooltip would take text that looks like markup as rich text.
void ElidingLabel::update_tooltip() {
    // The tooltip is empty whenever the whole text shows.
    setToolTip(shown_text() == text() ? QString() : Qt::convertFromPlainText(text(), Qt::WhiteSpaceNormal));
}

void ElidingLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Replaces QLabel's painting and draws the elided text with the label's alignment, palette,
    // enabled state and foreground role.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shown_text(),
                          foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A new width can change what is elided, so the tooltip is worked out again.
    update_tooltip();
}

void set_colors(QWidget* widget, const std::string& fg, const std::string& bg, const std::string& active_bg) {
    // The rules are scoped by the widget's class name, so children of other classes inside it keep
    // their own style.
    const QString cls = QString::fromLatin1(widget->metaObject()->className());
    QString rule;
    if (!fg.empty()) rule += QStringLiteral("color:%1;").arg(qs(fg));
    if (!bg.empty()) rule += QStringLiteral("background-color:%1;").arg(qs(bg));
    // setStyleSheet replaces what make_flat set, so its border and padding are written again from
    // ostrel_pad_x; with a padding of 8, fg "#212121" and no bg, a QPushButton gets
    // "QPushButton{color:#212121;border:none;padding:2px 8px;}".
    QString padding =
        widget->property("ostrel_pad_x").isValid()
            ? QStringLiteral("border:none;padding:2px %1px;").arg(widget->property("ostrel_pad_x").toInt())
            : QString();
    QString sheet = QStringLiteral("%1{%2%3}").arg(cls, rule, padding);
    if (!active_bg.empty()) {
        sheet += QStringLiteral("%1:hover,%1:pressed{background-color:%2;}").arg(cls, qs(active_bg));
    }
    widget->setStyleSheet(sheet);
    widget->setProperty("ostrel_fg", qs(fg));
    widget->setProperty("ostrel_bg", qs(bg));
}

void set_menu_colors(QWidget* menu, const std::string& fg, const std::string& bg, const std::string& active_bg,
                     int pad_x) {
    // The first arg() fills %1 to %3 with the colours, and the second fills the lowest remaining
    // marker, %4, with pad_x. A zero-width drop-down removes the arrow box, and zero-sized
    // indicators hide the list's check marks.
    menu->setStyleSheet(
        QStringLiteral("QComboBox{color:%1;background-color:%2;border:none;padding:2px %4px;}"
                       "QComboBox:hover,QComboBox:on{background-color:%3;}"
                       "QComboBox::drop-down{border:none;width:0;}"
                       "QComboBox QAbstractItemView{color:%1;background-color:%2;"
                       "border:1px solid %3;outline:none;"
                       "selection-color:%1;selection-background-color:%3;}"
                       "QComboBox QAbstractItemView::item{color:%1;padding:4px 10px;}"
                       "QComboBox QAbstractItemView::item:selected{background-color:%3;padding:4px 10px;}"
                       "QComboBox QAbstractItemView::indicator{width:0px;height:0px;}")
            .arg(qs(fg), qs(bg), qs(active_bg))
            .arg(pad_x));
    menu->setProperty("ostrel_fg", qs(fg));
    menu->setProperty("ostrel_bg", qs(bg));
}

void make_flat(QWidget* button, int pad_x) {
    // The padding is stored so that set_colors, which replaces this style sheet, can keep it.
    button->setProperty("ostrel_pad_x", pad_x);
    button->setStyleSheet(QStringLiteral("border:none;padding:2px %1px;").arg(pad_x));
}

QHBoxLayout* row_layout(QWidget* parent, int left, int top, int right, int bottom) {
    // The layout is installed on parent, which owns it.
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

namespace {

// Enter presses a button as Space does.
class EnterClicks : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored because keypad Enter carries it; Enter with any other
        // modifier is passed on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        auto* button = qobject_cast<QPushButton*>(watched);
        // A disabled button, or an object that is not a push button, lets the key through.
        if (button == nullptr || !button->isEnabled()) return false;
        if (button->menu() != nullptr) {
            button->showMenu();
        } else {
            button->click();
        }
        // The key is used up so the button does not also handle it.
        return true;
    }
};

}  // namespace

QPushButton* flat_button(QWidget* parent, const QString& text, int pad_x, const QFont& font,
                         std::function<void()> action) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A click takes the focus too, so that keys typed next never reach a field left behind.
    button->setFocusPolicy(Qt::StrongFocus);
    // The filter is parented to the button and is destroyed with it.
    button->installEventFilter(new EnterClicks(button));
    make_flat(button, pad_x);
    // Without an action, no click handler is connected, and on_click can add one later.
    if (action) on_click(button, std::move(action));
    return button;
}

void on_click(QPushButton* button, std::function<void()> action) {
    // With the button as the connection's context, the connection ends with the button; guarded()
    // drops the clicked(bool) argument.
    QObject::connect(button, &QPushButton::clicked, button, guarded(std::move(action)));
}

}  // namespace ostrel::ui
