/*
 * Shows a temporary button over the top right corner of a widget. offer() sets the button's text
 * from a catalogue key, shows it and starts a single-shot timer. Either the timeout or a click
 * hides it again through withdraw(). An event filter on the area moves the button when the area is
 * resized while the button is visible.
 */
#include "feedview/undo_offer.h"

#include <QEvent>
#include <QPushButton>

#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

namespace {
constexpr int MARGIN = 10;
}

UndoOffer::UndoOffer(QWidget& area, std::function<void()> undo) : QObject(&area), area_(area) {
    // The button is hidden before the undo runs, so an undo that calls offer() again leaves the
    // new offer showing.
    button_ = ui::flat_button(&area, QString(), 10, ui::app_font(9, true), [this, undo = std::move(undo)] {
        withdraw();
        undo();
    });
    button_->setObjectName(QStringLiteral("undo_offer"));
    button_->hide();
    timer_.setSingleShot(true);
    timer_.setInterval(SHOWN_MS);
    connect(&timer_, &QTimer::timeout, this, ui::guarded([this] { withdraw(); }));
    area.installEventFilter(this);
}

void UndoOffer::offer(const char* key) {
    key_ = key;
    relabel();
    button_->show();
    button_->raise();
    timer_.start();
}

void UndoOffer::withdraw() {
    timer_.stop();
    button_->hide();
}

bool UndoOffer::offered() const { return button_->isVisible(); }

void UndoOffer::apply_colors(const themes::Palette& c) { ui::set_colors(button_, c.feed_bg, c.link_fg, c.link_fg); }

// The key is read again in the current language, and the button is resized and placed again
// because the width of the text changes.
void UndoOffer::relabel() {
    button_->setText(ui::qs(i18n::t(key_)));
    button_->setAccessibleName(button_->text());
    button_->adjustSize();
    place();
}

// Over the upper right corner of the area.
void UndoOffer::place() { button_->move(area_.width() - button_->width() - MARGIN, MARGIN); }

bool UndoOffer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &area_ && event->type() == QEvent::Resize && button_->isVisible()) place();
    return QObject::eventFilter(watched, event);
}

}  // namespace ostrel::feedview
