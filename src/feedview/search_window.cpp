/*
 * Builds the results window as a top-level window over its parent: a bold summary label above a
 * tagged text view, inside a zero-margin column. apply_colors sets the link colour first and then
 * restyles the window, the view, its item, sentiment and link families and any tags already drawn,
 * so it works both at construction and at a theme switch. Closing, by the window manager or by
 * Escape, runs the on_close callback before the base close handling.
 */
#include "feedview/search_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "feedview/item_drawing.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

SearchWindow::SearchWindow(QWidget* parent, const themes::Palette& c, std::function<void()> on_close)
    : QWidget(parent, Qt::Window), on_close_(std::move(on_close)) {
    setObjectName(QStringLiteral("search_win"));
    setWindowTitle(ui::qs(i18n::t("search.win_title")));
    resize(780, 580);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    summary_ = ui::plain_label(this, QString(), ui::app_font(10, true));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    summary_->setContentsMargins(10, 10, 10, 4);
    layout->addWidget(summary_);

    results_ = new TaggedTextView(this);
    results_->setFont(ui::app_font(10));
    // Named once here and again through name_results when the language changes.
    name_results();
    auto* frame = new QVBoxLayout();
    frame->setContentsMargins(8, 0, 8, 8);
    frame->addWidget(results_);
    layout->addLayout(frame, 1);
    // Called last because it styles the summary and the view, which must already exist.
    apply_colors(c);

    // Escape closes the window as the window manager's close does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void SearchWindow::apply_colors(const themes::Palette& c) {
    // Set first: recolor_own_tags below uses it, and the controller reads it to draw new links.
    link_fg_ = color_of(c.link_fg);
    setStyleSheet(QStringLiteral("QWidget#search_win{background-color:%1;}").arg(ui::qs(c.bg)));
    ui::set_colors(summary_, c.fg, c.bg);
    set_view_colors(*results_, c.fg, c.feed_bg);
    configure_item_family(*results_, QString(), color_of(c.fg_dim), color_of(c.fg), std::nullopt);
    configure_sentiment_families(*results_, c);
    configure_small_tag(*results_, LINK_TAG, link_fg_, true);
    recolor_own_tags(*results_, link_fg_);
}

void SearchWindow::set_summary(const std::string& text) { summary_->setText(ui::qs(text)); }

void SearchWindow::closeEvent(QCloseEvent* event) {
    // Guarded, so the base close handling still runs after the callback.
    ui::guard(on_close_);
    QWidget::closeEvent(event);
}

void SearchWindow::name_results() {
    results_->setAccessibleName(ui::qs(i18n::t("access.results")));
    // The view's focus proxy gets the same name, since that is the widget that takes the focus.
    if (QWidget* text = results_->focusProxy()) text->setAccessibleName(results_->accessibleName());
}

}  // namespace ostrel::feedview
