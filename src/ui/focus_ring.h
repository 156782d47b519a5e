#pragma once
// A frame around the control that the keyboard brought the focus to, in one colour of
// the palette, drawn over the control so that its own style sheet cannot hide it. Focus
// that a click gives shows no frame.
#include <QColor>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ostrel::ui {

class FocusRing : public QObject {
  public:
    // Watches the focus inside `window` (a widget and its children).
    explicit FocusRing(QWidget* window);

    void set_color(const QColor& color);
    // The control framed now; null when none is.
    QWidget* target() const { return target_.data(); }

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void frame(QWidget* target);
    void unframe();

    QWidget* window_;
    QColor color_;
    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;
};

}  // namespace ostrel::ui
