/*
 * Draws a frame in a set colour over whichever control inside one window received the focus from
 * the keyboard. The FocusRing filters the events of every object in the application: a keyboard
 * FocusIn inside the window frames that widget with a Ring child, a FocusOut of the framed widget
 * removes the Ring, and a Resize of it keeps the Ring covering it. There is at most one Ring at a
 * time, and both guarded pointers go null if the control and its Ring are destroyed.
 */
#include "ui/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace ostrel::ui {

namespace {

constexpr int RING_WIDTH = 2;

// The frame itself: a child of the framed control covering it, blind to the mouse.
class Ring : public QWidget {
  public:
    // As a child of the target, the Ring moves with it and is destroyed with it; frame() shows it
    // and raises it above the target's other children.
    Ring(QWidget* target, const QColor& color) : QWidget(target), color_(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(target->rect());
    }
    void set_color(const QColor& color) {
        color_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(color_, RING_WIDTH));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the rectangle's edge, so an inset of half its width (1 for a width
        // of 2) keeps the whole stroke inside the widget.
        const int inset = RING_WIDTH / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
    }

  private:
    QColor color_;
};

// OtherFocusReason counts as keyboard here too; MouseFocusReason, and reasons such as
// ActiveWindowFocusReason or PopupFocusReason, give no frame.
bool by_keyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

}  // namespace

FocusRing::FocusRing(QWidget* window) : QObject(window), window_(window), color_(Qt::blue) {
    // Installed on the application, so the focus and resize events of every widget pass through
    // eventFilter, not only those of the window.
    qApp->installEventFilter(this);
}

void FocusRing::set_color(const QColor& color) {
    color_ = color;
    // ring_ is only ever set by frame(), always to a Ring, which makes the cast hold.
    if (auto* ring = static_cast<Ring*>(ring_.data())) ring->set_color(color);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && window_->isAncestorOf(widget) && by_keyboard(static_cast<QFocusEvent*>(event)->reason())) {
                frame(widget);
            }
            break;
        }
        case QEvent::FocusOut:
            if (watched == target_) unframe();
            break;
        case QEvent::Resize:
            if (watched == target_ && ring_) ring_->setGeometry(target_->rect());
            break;
        default: break;
    }
    // The base filter returns false, so every event still reaches its object.
    return QObject::eventFilter(watched, event);
}

void FocusRing::frame(QWidget* target) {
    // Removing the old frame first keeps one Ring at most.
    unframe();
    target_ = target;
    ring_ = new Ring(target, color_);
    ring_->show();
    ring_->raise();
}

void FocusRing::unframe() {
    // Deleting through the QPointer does nothing when the Ring has already gone with its target.
    delete ring_.data();
    target_ = nullptr;
}

}  // namespace ostrel::ui
