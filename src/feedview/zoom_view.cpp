/*
 * Applies one zoom percentage to every registered tagged text view and drives it from shortcuts
 * and Ctrl+wheel. Zoom::step works out the next value and stops when it is unchanged. Otherwise it
 * applies the new scale to the views that are still alive and saves it through the config store.
 * follow() registers a view and applies the current zoom at once. It then attaches a wheel filter
 * to the view's viewport and four shortcuts to the window. Views and the Zoom are held through
 * QPointer, so destroyed ones drop out instead of dangling.
 */
#include "feedview/zoom_view.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "feedview/tagged_text.h"
#include "storage/config.h"
#include "ui/ui_thread.h"

namespace ostrel::feedview {

namespace {

// One notch of a common mouse wheel; a touchpad's smaller deltas add up to it.
constexpr int WHEEL_NOTCH = 120;

// Turns Ctrl+wheel over a view into zoom steps and keeps the event from scrolling.
class WheelZoom : public QObject {
  public:
    WheelZoom(QWidget* viewport, Zoom* zoom) : QObject(viewport), zoom_(zoom) { viewport->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        // Deltas add up across events: two touchpad events of 60 make one notch of 120 and one
        // step in, and any remainder waits for later events.
        pending_ += wheel->angleDelta().y();
        ui::guard([this] {
            // The zoom_ check stops the stepping once the Zoom is gone; the filter itself lives as
            // long as the viewport.
            while (zoom_ && std::abs(pending_) >= WHEEL_NOTCH) {
                zoom_->step(pending_ > 0 ? zoom::Step::IN : zoom::Step::OUT);
                pending_ -= pending_ > 0 ? WHEEL_NOTCH : -WHEEL_NOTCH;
            }
        });
        // Every Ctrl+wheel event is swallowed, even one below a notch, so the view never scrolls
        // while Ctrl is held.
        return true;
    }

  private:
    QPointer<Zoom> zoom_;
    int pending_ = 0;
};

}  // namespace

void apply_zoom(TaggedTextView& view, double base_points, int percent) {
    // The percent is clamped again here: 120 gives a scale of 1.2 and a 12-point font from a
    // 10-point base.
    const double scale = zoom::clamp(percent) / 100.0;
    QFont font = view.font();
    font.setPointSizeF(base_points * scale);
    view.setFont(font);
    view.set_text_scale(scale);
}

Zoom::Zoom(std::shared_ptr<config::Store> conf)
    : conf_(std::move(conf)), percent_(zoom::from_stored(conf_->get(zoom::CONFIG_KEY))) {}

void Zoom::step(zoom::Step step) {
    const int next = zoom::next(percent_, step);
    if (next == percent_) return;
    percent_ = next;
    std::erase_if(views_, [](const QPointer<TaggedTextView>& view) { return view.isNull(); });
    for (const auto& view : views_) apply_zoom(*view, BASE_POINTS, percent_);
    conf_->change([&](config::Config& c) { c[zoom::CONFIG_KEY] = percent_; });
}

void Zoom::follow(QWidget& window, TaggedTextView& view) {
    std::erase_if(views_, [](const QPointer<TaggedTextView>& v) { return v.isNull(); });
    views_.emplace_back(&view);
    apply_zoom(view, BASE_POINTS, percent_);
    // The filter is parented to the viewport, so it is destroyed with the view.
    new WheelZoom(view.viewport(), this);
    const std::pair<QKeySequence, zoom::Step> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), zoom::Step::IN},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), zoom::Step::IN},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), zoom::Step::OUT},
        {QKeySequence(Qt::CTRL | Qt::Key_0), zoom::Step::RESET},
    };
    for (const auto& [sequence, step] : keys) {
        auto* shortcut = new QShortcut(sequence, &window);
        connect(shortcut, &QShortcut::activated, this, ui::guarded([this, step] { this->step(step); }));
    }
}

}  // namespace ostrel::feedview
