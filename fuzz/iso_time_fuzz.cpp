// ISO-8601 reading from arbitrary text: never a crash, and whatever is read writes
// back to text that reads as the same instant.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "banners/banners.h"
#include "banners/notices.h"
#include "util/iso_time.h"

namespace iso = ostrel::iso_time;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (auto instant = iso::parse_instant(text)) {
        // An offset can carry year 1 or 9999 past the readable range.
        const std::chrono::year_month_day ymd(std::chrono::floor<std::chrono::days>(*instant));
        const bool in_range = ymd.year() >= std::chrono::year(1) && ymd.year() <= std::chrono::year(9999);
        auto again = iso::parse_instant(iso::format_utc(*instant));
        if (in_range && (!again || *again != *instant)) std::abort();
        (void)iso::format_local_minutes(*instant, std::chrono::hours(-3));
        (void)iso::local_date(*instant);
    }
    if (auto date = iso::parse_date(text)) {
        if (iso::format_date(*date) != text) std::abort();
        const int wd = iso::weekday(*date);
        if (wd < 0 || wd > 6) std::abort();
    }
    (void)iso::utc_text_to_local(text, std::chrono::minutes(330));
    (void)ostrel::notices::format_countdown(text, "2026-07-03T10:00:00Z");
    (void)ostrel::banners::weekend_id(text);
    (void)ostrel::banners::holiday_banner_state(
        ostrel::Json::array({ostrel::Json{{"date", std::string(text)}, {"name", "x"}}}), "2026-07-01");
    return 0;
}
