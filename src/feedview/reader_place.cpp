/*
 * Watches the view's scroll bar to decide whether new text is followed: user scrolling sets the
 * following flag, and reaching the bottom hides the marker. arrived() either scrolls to the end or
 * adds to the unseen count shown on the marker, and go_to_end() restores following. An event
 * filter keeps the marker in the corner when the view resizes.
 */
#include "feedview/reader_place.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollBar>

#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

namespace {
constexpr int MARKER_MARGIN = 10;
}

// Parented to the view, so it is destroyed with the view.
ReaderPlace::ReaderPlace(TaggedTextView& view) : QObject(&view), view_(view) {
    // A click on the marker leaves the keyboard in the feed: the marker itself goes away.
    marker_ = ui::flat_button(&view, QString(), 10, ui::app_font(9, true), [this] {
        go_to_end();
        view_.setFocus(Qt::MouseFocusReason);
    });
    // The marker takes no focus, so clicking it does not pull the keyboard from the view.
    marker_->setFocusPolicy(Qt::NoFocus);
    marker_->setToolTip(ui::qs(i18n::t("feed.new_tip")));
    marker_->hide();
    view.installEventFilter(this);

    QScrollBar* bar = view.scroll_bar();
    // Only the user's own scrolling (wheel, keys, the bar) decides whether to follow.
    connect(bar, &QScrollBar::actionTriggered, this,
            ui::guarded([this, bar] { following_ = bar->sliderPosition() >= bar->maximum(); }));
    connect(bar, &QScrollBar::valueChanged, this, ui::guarded([this, bar] {
                // The marker goes however the bottom is reached.
                if (unseen_ > 0 && bar->value() >= bar->maximum()) hide_marker();
            }));
}

bool ReaderPlace::holds() const {
    return !following_ || view_.pointer_on_action() || (reading_ && reading_(view_.shown_range()));
}

void ReaderPlace::arrived(int count) {
    if (!holds()) {
        view_.scroll_to_end();
        return;
    }
    // Text held in place while the view already sits at its end is on screen, so nothing is
    // counted.
    if (view_.at_end()) return;  // what arrived is on screen
    unseen_ += count;
    if (unseen_ > 0) show_unseen();
}

void ReaderPlace::go_to_end() {
    following_ = true;
    view_.scroll_to_end();
    hide_marker();
}

void ReaderPlace::forget_arrivals() { hide_marker(); }

void ReaderPlace::show_unseen() {
    marker_->setText(
        ui::qs(unseen_ == 1 ? i18n::t("feed.new_one") : i18n::t("feed.new_n", {{"n", std::to_string(unseen_)}})));
    marker_->adjustSize();
    place_marker();
    marker_->show();
    marker_->raise();
}

void ReaderPlace::hide_marker() {
    unseen_ = 0;
    marker_->hide();
}

// Over the lower right corner of the text, clear of the scroll bar.
void ReaderPlace::place_marker() {
    const QWidget* area = view_.viewport();
    const QPoint corner = area->mapTo(&view_, QPoint(area->width(), area->height()));
    // With the viewport's corner at (800,600) and a 120×30 marker, the marker goes to (670,560).
    marker_->move(corner.x() - marker_->width() - MARKER_MARGIN, corner.y() - marker_->height() - MARKER_MARGIN);
}

bool ReaderPlace::eventFilter(QObject* watched, QEvent* event) {
    // The base call passes the resize on to the view.
    if (watched == &view_ && event->type() == QEvent::Resize && marker_->isVisible()) place_marker();
    return QObject::eventFilter(watched, event);
}

void ReaderPlace::apply_colors(const themes::Palette& c) { ui::set_colors(marker_, c.feed_bg, c.link_fg, c.link_fg); }

void ReaderPlace::relabel() {
    marker_->setToolTip(ui::qs(i18n::t("feed.new_tip")));
    // Redraws the count text in the current language.
    if (unseen_ > 0) show_unseen();
}

}  // namespace ostrel::feedview
