/*
 * Shows the last connection status in its state's colour from the palette in force. Its text is
 * translated again from the stored key and variables on each relabel. The constructor puts it at
 * index at_ of the header row. place moves it to the row below when its text outgrows the room,
 * and back again.
 */
#include "app/connection_line.h"

#include <QHBoxLayout>

#include "i18n/i18n.h"

namespace ostrel {

using ui::qs;

ConnectionLine::ConnectionLine(QWidget* header, QHBoxLayout& row, int at, QHBoxLayout& below)
    : ui::ElidingLabel(qs(i18n::t("status.disconnected")), header), row_(row), at_(at), below_(below) {
    setFont(ui::app_font(10));
    row_.insertWidget(at_, this, 1);
}

QString ConnectionLine::connection_text() const { return qs(i18n::t_json(msg_.key, msg_.vars)); }

void ConnectionLine::show_connection(const feed::StatusMessage& msg, feed::Connection state) {
    msg_ = msg;
    show_text(connection_text());
    state_ = state;
    paint();
}

void ConnectionLine::relabel() { show_text(connection_text()); }

void ConnectionLine::apply_colors(const themes::Palette& c) {
    colors_ = &c;
    paint();
}

void ConnectionLine::paint() {
    // Nothing is painted before apply_colors gives a palette; until then show_connection only
    // stores the state.
    if (colors_ == nullptr) return;
    const themes::Palette& c = *colors_;
    using feed::Connection;
    const Connection state = state_.value_or(Connection::none);
    const std::string& fg = !state_                                                        ? c.fg
                            : state == Connection::connected                               ? c.connected_fg
                            : state == Connection::expired || state == Connection::trouble ? c.expired_fg
                                                                                           : c.fg_dim;
    ui::set_colors(this, fg, c.header_bg);
}

void ConnectionLine::place(int room) {
    const bool below = fontMetrics().horizontalAdvance(text()) > room;
    if (below == is_below_) return;
    is_below_ = below;
    if (below) {
        row_.removeWidget(this);
        // A stretch holds the line's slot, so at_ still indexes it; takeAt removes that stretch on
        // the way back.
        row_.insertStretch(at_, 1);
        below_.addWidget(this, 1);
    } else {
        below_.removeWidget(this);
        delete row_.takeAt(at_);
        row_.insertWidget(at_, this, 1);
    }
}

}  // namespace ostrel
