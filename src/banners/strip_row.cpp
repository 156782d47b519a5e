/*
 * StripRow is a horizontal coloured frame holding a label, a stretch and a ✕ button. Extra widgets
 * go after the label through add_after_label or before the ✕ through add_before_dismiss.
 * DismissibleStrip remembers the value last shown and the value last dismissed; its ✕ copies the
 * shown value into the dismissed one and reports it. show_on_top moves a strip to the top of its
 * parent's box layout before showing it.
 */
#include "banners/strip_row.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::banners {

namespace {

constexpr int LABEL_MARGIN_X = 12;
constexpr int LABEL_MARGIN_Y = 6;
constexpr int DISMISS_PAD_X = 8;
constexpr int DISMISS_MARGIN_RIGHT = 8;

}  // namespace

StripRow::StripRow(QWidget* parent, std::function<void()> on_dismiss) : QFrame(parent) {
    setObjectName(QStringLiteral("strip"));
    // Needed so the QFrame#strip background set in set_colors is painted.
    setAttribute(Qt::WA_StyledBackground, true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_ = new QHBoxLayout(this);
    // Only a right margin is set here; the label's own margins provide the left padding.
    layout_->setContentsMargins(0, 0, DISMISS_MARGIN_RIGHT, 0);
    layout_->setSpacing(0);

    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(ui::app_font(10, true));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setContentsMargins(LABEL_MARGIN_X, LABEL_MARGIN_Y, LABEL_MARGIN_X, LABEL_MARGIN_Y);
    // A long relay text is clipped rather than widening the window.
    label_->setMinimumWidth(1);
    layout_->addWidget(label_);
    // The stretch keeps the ✕ at the right edge whatever the text length.
    layout_->addStretch(1);

    dismiss_ = ui::flat_button(this, QStringLiteral("✕"), DISMISS_PAD_X, ui::app_font(10), std::move(on_dismiss));
    layout_->addWidget(dismiss_);
    // The accessible name is set here and again by set_text and relabel callers, so it follows the
    // active language.
    name_dismiss();
}

void StripRow::name_dismiss() { dismiss_->setAccessibleName(ui::qs(i18n::t("access.dismiss"))); }

void StripRow::set_colors(const StripColors& colors) {
    colors_ = colors;
    // The object-name selector limits the background rule to the frame itself, not its children.
    setStyleSheet(QStringLiteral("QFrame#strip{background-color:%1;}").arg(ui::qs(colors.bg)));
    ui::set_colors(label_, colors.fg, colors.bg);
    ui::set_colors(dismiss_, colors.fg, colors.bg, colors.pressed);
}

// The ✕ is named with the strip's text, in the language of that text.
void StripRow::set_text(const std::string& text) {
    label_->setText(ui::qs(text));
    name_dismiss();
    // Screen readers hear the strip's text as the ✕'s description.
    dismiss_->setAccessibleDescription(label_->text());
}

void StripRow::add_after_label(QWidget* widget, int right_margin) {
    // after_label_ counts the widgets and spacings already inserted, so each new widget follows
    // the previous ones: the first goes at label+1, its spacing at +2, and the next at label+3.
    const int at = layout_->indexOf(label_) + 1 + after_label_;
    layout_->insertWidget(at, widget);
    layout_->insertSpacing(at + 1, right_margin);
    after_label_ += 2;
}

void StripRow::add_before_dismiss(QWidget* widget, int margin_x) {
    const int at = layout_->indexOf(dismiss_);
    // Spacing, widget, spacing are inserted at the ✕'s old index, which pushes the ✕ three places
    // right.
    layout_->insertSpacing(at, margin_x);
    layout_->insertWidget(at + 1, widget);
    layout_->insertSpacing(at + 2, margin_x);
}

DismissibleStrip::DismissibleStrip(QWidget* parent, std::string dismissed, DismissedFn on_dismissed)
    : StripRow(parent, [this] { dismiss(); }),
      dismissed_(std::move(dismissed)),
      on_dismissed_(std::move(on_dismissed)) {
    hide();
}

void DismissibleStrip::dismiss() {
    // Before anything has been shown, the ✕ only hides the strip and records nothing.
    if (!shown_.empty()) {
        dismissed_ = shown_;
        if (on_dismissed_) on_dismissed_(dismissed_);
    }
    hide();
}

void DismissibleStrip::show_value(std::string value) {
    shown_ = std::move(value);
    // Only a hidden strip moves to the top; refreshing a visible one keeps its place.
    if (isHidden()) show_on_top(this);
}

QPushButton* strip_button(QWidget* parent, const std::string& text, const StripColors& colors, int pad_x,
                          std::function<void()> action) {
    auto* button = ui::flat_button(parent, ui::qs(text), pad_x, ui::app_font(9, true), std::move(action));
    ui::set_colors(button, colors.fg, colors.bg, colors.pressed);
    return button;
}

void show_on_top(QWidget* strip) {
    auto* container = strip->parentWidget();
    // Without a parent box layout, the strip is simply shown where it is.
    if (auto* box = container ? qobject_cast<QBoxLayout*>(container->layout()) : nullptr) {
        box->removeWidget(strip);
        box->insertWidget(0, strip);
    }
    strip->show();
}

}  // namespace ostrel::banners
