/*
 * Both strips rebuild their state from the pure banner functions, using the strip's remembered
 * dismissal. They hide when the financial gate is off or there is nothing to show; otherwise they
 * set text and colours and call show_value with the date or Saturday that their ✕ will dismiss.
 * HolidayStrip keeps its last drawn reply so relabel can redraw it in the new language.
 */
#include "banners/market_strips.h"

#include <stdexcept>

#include "i18n/i18n.h"
#include "ui/ui_thread.h"

namespace ostrel::banners {

namespace {

const StripColors HOLIDAY_TODAY{"#c62828", "#ffffff"};
const StripColors HOLIDAY_ADVANCE{"#e6a700", "#1a1a1a"};
const StripColors WEEKEND{"#37474f", "#ffffff", "#455a64"};

}  // namespace

HolidayStrip::HolidayStrip(QWidget* parent, std::string dismissed_date, DismissedFn on_dismissed)
    : DismissibleStrip(parent, std::move(dismissed_date), std::move(on_dismissed)) {}

void HolidayStrip::render(const std::optional<Json>& reply, bool financial) {
    ui::assert_ui_thread();
    auto state = holiday_state_for_reply(reply, dismissed());
    // The throw comes before any widget change, so the strip keeps its previous look and contents.
    if (!state) throw std::invalid_argument("resposta de feriados com data inválida");
    if (!financial || state->mode == "none") {
        hide();
        return;
    }
    auto [text, level] = format_holiday_banner(*state);
    set_colors(level == "today" ? HOLIDAY_TODAY : HOLIDAY_ADVANCE);
    set_text(text);
    show_value(state->date);
    // These are updated only on the shown path; relabel redraws only a visible strip, so values
    // left over from a hide are never drawn.
    reply_ = reply;
    financial_ = financial;
}

void HolidayStrip::relabel() {
    if (!isHidden()) render(reply_, financial_);
}

WeekendStrip::WeekendStrip(QWidget* parent, std::string dismissed_id, DismissedFn on_dismissed)
    : DismissibleStrip(parent, std::move(dismissed_id), std::move(on_dismissed)) {
    // Set once here because the weekend strip has a single colour scheme.
    set_colors(WEEKEND);
}

void WeekendStrip::render(std::string_view today_iso, bool financial) {
    ui::assert_ui_thread();
    WeekendState state = apply_weekend_dismiss(weekend_state(today_iso), dismissed());
    if (!financial || !state.active) {
        hide();
        return;
    }
    set_text(i18n::t("weekend.banner"));
    show_value(state.id);
}

}  // namespace ostrel::banners
