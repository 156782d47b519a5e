#pragma once
// The header's connection line: the last connection status in the active language, in
// its state's colour (connected; expired and trouble in the fault colour; else the
// dimmed one), kept through theme and language switches. Elided with "…" (the whole text
// as its tooltip) beside the title while its text fits there, else on a row of its own
// under the toolbar, where it has the window's width: trouble is never elided away.
#include <optional>

#include "relay/connection.h"
#include "relay/records.h"
#include "ui/themes.h"
#include "ui/widgets.h"

class QHBoxLayout;

namespace ostrel {

class ConnectionLine : public ui::ElidingLabel {
  public:
    // In `header`, at `at` of `row` (stretched), or alone in `below` when it is too long.
    ConnectionLine(QWidget* header, QHBoxLayout& row, int at, QHBoxLayout& below);

    void show_connection(const feed::StatusMessage& msg, feed::Connection state);
    void relabel();
    void apply_colors(const themes::Palette& c);
    // Beside the title while `room` pixels hold its text, else on the row below.
    void place(int room);

  private:
    QString connection_text() const;
    void paint();

    QHBoxLayout& row_;
    const int at_;
    QHBoxLayout& below_;
    bool is_below_ = false;
    const themes::Palette* colors_ = nullptr;        // the palette in force
    std::optional<feed::Connection> state_;          // none before the first connection status
    feed::StatusMessage msg_{"status.disconnected", nullptr};
};

}  // namespace ostrel
