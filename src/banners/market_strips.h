#pragma once
// The holiday and weekend strips: markets closed (or about to close) for a holiday, and
// the weekend. Each is built once, hidden, and shown only to a reader of a market topic
// (the financial gate, passed in by the caller). UI thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "banners/banners.h"
#include "banners/strip_row.h"
#include "util/json.h"

namespace ostrel::banners {

// Receives the value a ✕ dismissed, to be stored for good. UI thread.
using DismissedFn = std::function<void(const std::string& value)>;

class HolidayStrip : public StripRow {
public:
    // `dismissed_date`: the holiday date dismissed before, from the configuration.
    HolidayStrip(QWidget* parent, std::string dismissed_date, DismissedFn on_dismissed);

    // Shows, refreshes or hides the strip for a holidays reply (nullopt: the request
    // failed). A reply with a date that is not a calendar date leaves the strip as it
    // was and throws, so that the UI error hook logs it.
    void render(const std::optional<Json>& reply, bool financial);
    // The ✕: remembers the shown date as dismissed, reports it, hides the strip.
    void dismiss();

    const std::optional<HolidayBannerState>& last_shown() const { return last_shown_; }
    const std::string& dismissed() const { return dismissed_; }

private:
    std::string dismissed_;
    DismissedFn on_dismissed_;
    std::optional<HolidayBannerState> last_shown_;
};

class WeekendStrip : public StripRow {
public:
    // `dismissed_id`: the weekend (its Saturday) dismissed before, from the configuration.
    WeekendStrip(QWidget* parent, std::string dismissed_id, DismissedFn on_dismissed);

    // Shows, relabels or hides the strip for the local calendar day `today_iso`.
    void render(std::string_view today_iso, bool financial);
    // The ✕: remembers the shown weekend as dismissed, reports it, hides the strip.
    void dismiss();

    const std::optional<WeekendState>& last_shown() const { return last_shown_; }
    const std::string& dismissed() const { return dismissed_; }

private:
    std::string dismissed_;
    DismissedFn on_dismissed_;
    std::optional<WeekendState> last_shown_;
};

}  // namespace ostrel::banners
