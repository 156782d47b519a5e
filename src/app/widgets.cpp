/*
 * Provides the app's font and its fallbacks, conversion between std::string and QString, a
 * clickable label, and per-widget colour style sheets. make_flat stores a horizontal padding as a
 * widget property that set_colors reads back, so a later colouring keeps the borderless padding
 * instead of dropping it. set_colors also records the colours it applied as properties.
 */
#include "app/widgets.h"

#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>

#include "app/ui_thread.h"

namespace ostrel::ui {

namespace {
const QString FAMILY = QStringLiteral("Segoe UI");
}

void install_font_fallbacks() {
    // When the first family is missing, Qt tries these in order; the emoji font covers the
    // toolbar's symbols.
    QFont::insertSubstitutions(FAMILY, {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                                        QStringLiteral("Noto Color Emoji")});
}

QFont app_font(int point_size, bool bold) {
    QFont font(FAMILY, point_size);
    font.setBold(bold);
    return font;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QString& text) { return text.toStdString(); }

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // It fires only for a left-button release inside the label, so dragging off the label cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        on_click_) {
        guard(on_click_);
    }
    QLabel::mouseReleaseEvent(event);
}

void set_colors(QWidget* widget, const std::string& fg, const std::string& bg,
                const std::string& active_bg) {
    const QString cls = QString::fromLatin1(widget->metaObject()->className());
    QString rule;
    if (!fg.empty()) rule += QStringLiteral("color:%1;").arg(qs(fg));
    if (!bg.empty()) rule += QStringLiteral("background-color:%1;").arg(qs(bg));
    QString padding = widget->property("ostrel_pad_x").isValid()
                          ? QStringLiteral("border:none;padding:2px %1px;")
                                .arg(widget->property("ostrel_pad_x").toInt())
                          : QString();
    // Scoped to the widget's class name. For example, a QPushButton with fg "#fff", bg "#000" and
    // pad 6 gets "QPushButton{color:#fff;background-color:#000;border:none;padding:2px 6px;}".
    QString sheet = QStringLiteral("%1{%2%3}").arg(cls, rule, padding);
    if (!active_bg.empty()) {
        sheet += QStringLiteral("%1:hover,%1:pressed{background-color:%2;}").arg(cls, qs(active_bg));
    }
    // This replaces the widget's whole sheet, so anything appended earlier is lost.
    widget->setStyleSheet(sheet);
    widget->setProperty("ostrel_fg", qs(fg));
    widget->setProperty("ostrel_bg", qs(bg));
}

void make_flat(QWidget* button, int pad_x) {
    button->setProperty("ostrel_pad_x", pad_x);
    button->setStyleSheet(QStringLiteral("border:none;padding:2px %1px;").arg(pad_x));
}

}  // namespace ostrel::ui
