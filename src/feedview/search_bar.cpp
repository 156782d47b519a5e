/*
 * Builds the search bar as a zero-margin column: a frame holding the query entry and the search
 * button in one row, with the help label beneath it. The help starts hidden and is shown and
 * hidden by whoever connects the entry's focus events. apply_colors recolours all four widgets
 * from one palette and can be called again at each theme switch.
 */
#include "feedview/search_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

using ui::qs;

SearchBar::SearchBar(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("search_bar"));
    auto* row = ui::row_layout(bar, 8 + 4, 2, 8, 2 + 2);
    const QFont f10 = ui::app_font(10);
    entry = new QLineEdit(bar);
    entry->setFont(f10);
    row->addWidget(entry, 1);
    row->addSpacing(6);
    button = ui::flat_button(bar, qs(i18n::t("bar.search_btn")), 8, f10);
    row->addWidget(button);
    column->addWidget(bar);

    help = ui::plain_label(this, qs(i18n::t("search.help")), ui::app_font(9));
    help->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    help->setContentsMargins(12, 0, 12, 2);
    // Hidden until the entry takes the focus, so the bar takes only its row's height at start.
    help->hide();
    column->addWidget(help);
}

void SearchBar::apply_colors(const themes::Palette& c) {
    // The rule is scoped by object name, so only the frame takes the header background and the
    // entry and button inside it keep their own colours.
    bar->setStyleSheet(QStringLiteral("QFrame#search_bar{background-color:%1;}").arg(qs(c.header_bg)));
    ui::set_colors(entry, c.fg, c.feed_bg);
    ui::set_colors(button, c.fg, c.btn_bg, c.btn_active);
    ui::set_colors(help, c.fg_dim, c.feed_bg);
}

}  // namespace ostrel::feedview
