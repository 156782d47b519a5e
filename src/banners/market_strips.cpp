#include "banners/market_strips.h"

#include <stdexcept>

#include "i18n/i18n.h"

namespace ostrel::banners {

namespace {

const StripColors HOLIDAY_TODAY{"#c62828", "#ffffff"};
const StripColors HOLIDAY_ADVANCE{"#e6a700", "#1a1a1a"};
const StripColors WEEKEND{"#37474f", "#ffffff", "#455a64"};

}  // namespace

HolidayStrip::HolidayStrip(QWidget* parent, std::string dismissed_date, DismissedFn on_dismissed)
    : StripRow(parent, [this] { dismiss(); }),
      dismissed_(std::move(dismissed_date)),
      on_dismissed_(std::move(on_dismissed)) {
    hide();
}

void HolidayStrip::render(const std::optional<Json>& reply, bool financial) {
    auto state = holiday_state_for_reply(reply, dismissed_);
    if (!state) throw std::invalid_argument("resposta de feriados com data inválida");
    if (!financial || state->mode == "none") {
        hide();
        return;
    }
    auto [text, level] = format_holiday_banner(*state);
    last_shown_ = std::move(*state);
    set_colors(level == "today" ? HOLIDAY_TODAY : HOLIDAY_ADVANCE);
    set_text(text);
    if (isHidden()) show_on_top(this);
}

void HolidayStrip::dismiss() {
    if (last_shown_) {
        dismissed_ = last_shown_->date;
        if (on_dismissed_) on_dismissed_(dismissed_);
    }
    hide();
}

WeekendStrip::WeekendStrip(QWidget* parent, std::string dismissed_id, DismissedFn on_dismissed)
    : StripRow(parent, [this] { dismiss(); }),
      dismissed_(std::move(dismissed_id)),
      on_dismissed_(std::move(on_dismissed)) {
    set_colors(WEEKEND);
    hide();
}

void WeekendStrip::render(std::string_view today_iso, bool financial) {
    WeekendState state = apply_weekend_dismiss(weekend_state(today_iso), dismissed_);
    if (!financial || !state.active) {
        hide();
        return;
    }
    last_shown_ = std::move(state);
    set_text(i18n::t("weekend.banner"));
    if (isHidden()) show_on_top(this);
}

void WeekendStrip::dismiss() {
    if (last_shown_) {
        dismissed_ = last_shown_->id;
        if (on_dismissed_) on_dismissed_(dismissed_);
    }
    hide();
}

}  // namespace ostrel::banners
