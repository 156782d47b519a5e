#pragma once
// The operator notices below the header: one coloured row per visible notice, with an
// optional countdown to its expiry, an Open button for its link and a ✕ that dismisses
// it for good. Rows are rebuilt at every render; between renders only the countdown
// texts change. UI thread only.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "banners/strip_row.h"
#include "util/iso_time.h"
#include "util/json.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostrel::banners {

// One notice: the row of its level, its text, and the optional countdown and Open.
class NoticeRow : public StripRow {
  public:
    NoticeRow(QWidget* parent, const Json& notice, std::function<void()> on_dismiss);
    QLabel* countdown() const { return countdown_; }    // nullptr: no countdown
    QPushButton* open_button() const { return open_; }  // nullptr: no link

  private:
    QLabel* countdown_ = nullptr;
    QPushButton* open_ = nullptr;
};

class NoticeArea : public QFrame {
  public:
    // Receives the whole set of dismissed ids after each dismissal, to be stored.
    using DismissedFn = std::function<void(const Json& dismissed_ids)>;
    using Clock = std::function<iso_time::Instant()>;

    // `dismissed_ids`: the list stored before.
    NoticeArea(QWidget* parent, Json dismissed_ids, DismissedFn on_dismissed);

    // The current UTC time, used when a payload has no readable `now`; tests inject it.
    void set_clock(Clock clock) { clock_ = std::move(clock); }

    // A `notice` event: its payload replaces the last one as a whole (absent or empty:
    // no notices), then the area is rendered.
    void set_payload(const Json& payload);
    // Rebuilds every row from the last payload; shows the area above the other strips,
    // or hides it when no notice is visible.
    void render();
    // A row's ✕: dismisses every notice with that id for good, reports the set, renders.
    void dismiss(const Json& id);
    // Refreshes the countdown texts against `now`; no row is rebuilt.
    void tick(iso_time::Instant now);
    // The language switch: the Open buttons and the countdowns in the active language.
    void relabel();
    // Whether the clock should tick: a notice of the last payload has a countdown.
    bool wants_ticks() const;

    const std::vector<NoticeRow*>& rows() const { return rows_; }
    const Json& dismissed_ids() const { return dismissed_ids_; }

  private:
    struct Countdown {
        QPointer<QLabel> label;
        std::string expires_at;
    };

    void clear_rows();

    QVBoxLayout* layout_;
    Json payload_ = Json::object();
    Json dismissed_ids_;
    DismissedFn on_dismissed_;
    Clock clock_ = iso_time::now;
    std::vector<NoticeRow*> rows_;
    std::vector<Countdown> countdowns_;
};

}  // namespace ostrel::banners
