#pragma once
// The holiday and weekend strips: markets closed (or about to close) for a holiday, and
// the weekend. Each is built once, hidden, and shown only to a reader of a market topic
// (the financial gate, passed in by the caller). UI thread only.
#include <optional>
#include <string>
#include <string_view>

#include "banners/banners.h"
#include "banners/strip_row.h"
#include "util/json.h"

namespace ostrel::banners {

// Its ✕ dismisses the holiday date shown: the advance warning and that day's strip.
class HolidayStrip : public DismissibleStrip {
  public:
    HolidayStrip(QWidget* parent, std::string dismissed_date, DismissedFn on_dismissed);

    // Shows, refreshes or hides the strip for a holidays reply (nullopt: the request
    // failed). A reply with a date that is not a calendar date leaves the strip as it
    // was and throws, so that the UI error hook logs it.
    void render(const std::optional<Json>& reply, bool financial);
    // The language switch: a strip that is up is drawn again from its reply.
    void relabel();

  private:
    std::optional<Json> reply_;  // the reply drawn last
    bool financial_ = false;
};

// Its ✕ dismisses the weekend shown (its Saturday's date): Saturday and Sunday.
class WeekendStrip : public DismissibleStrip {
  public:
    WeekendStrip(QWidget* parent, std::string dismissed_id, DismissedFn on_dismissed);

    // Shows, relabels or hides the strip for the local calendar day `today_iso`.
    void render(std::string_view today_iso, bool financial);
};

}  // namespace ostrel::banners
