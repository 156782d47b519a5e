// Market holidays of Brazil (B3) and the United States (NYSE) around today, and the
// version announcement.
#include <algorithm>

#include "content.h"

namespace ostrel::sim {

namespace {

// One dated holiday; day is a day count as days_from_civil returns it, so it compares directly
// with today's count in holidays, and closed tells whether the market shuts.
struct Holiday {
    long day;
    const char* name;
    const char* country;
    const char* market;
    bool closed;
};

// Easter Sunday of a Gregorian year by integer computus arithmetic; the last step splits h + l −
// 7m + 114 into month and day, e.g. a sum of 123 gives 123 / 31 = month 3 and 123 % 31 + 1 = day
// 31.
long easter(int year) {
    int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return days_from_civil(Date{year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
}

long fixed(int year, unsigned month, unsigned day) { return days_from_civil(Date{year, month, day}); }

// The n-th given weekday (0 = Monday) of a month; n = -1 for the last one.
long nth_weekday(int year, unsigned month, int wd, int n) {
    // Forward case: step from the 1st to the first matching weekday, e.g. a 1st on Thursday (3)
    // with wd 0 gives (0 − 3 + 7) % 7 = 4 days, then add n − 1 whole weeks.
    if (n > 0) {
        long first = fixed(year, month, 1);
        return first + (wd - weekday(first) + 7) % 7 + 7L * (n - 1);
    }
    // Last case: take the day before the next month's 1st, rolling December into January, then
    // step back to the weekday, e.g. a last day with weekday 2 and wd 0 steps back 2 days.
    long last = (month == 12 ? fixed(year + 1, 1, 1) : fixed(year, month + 1, 1)) - 1;
    return last - (weekday(last) - wd + 7) % 7;
}

std::vector<Holiday> year_holidays(int y) {
    // Carnaval, Good Friday and Corpus Christi are offsets from Easter Sunday; days shared by both
    // markets appear as separate entries per country.
    long e = easter(y);
    return {
        {fixed(y, 1, 1), "Confraternização Universal", "BR", "B3", true},
        {e - 48, "Carnaval", "BR", "B3", true},
        {e - 47, "Carnaval", "BR", "B3", true},
        {e - 2, "Sexta-feira Santa", "BR", "B3", true},
        {fixed(y, 4, 21), "Tiradentes", "BR", "B3", true},
        {fixed(y, 5, 1), "Dia do Trabalho", "BR", "B3", true},
        {e + 60, "Corpus Christi", "BR", "B3", true},
        {fixed(y, 9, 7), "Independência do Brasil", "BR", "B3", true},
        {fixed(y, 10, 12), "Nossa Senhora Aparecida", "BR", "B3", true},
        {fixed(y, 11, 2), "Finados", "BR", "B3", true},
        {fixed(y, 11, 15), "Proclamação da República", "BR", "B3", true},
        {fixed(y, 11, 20), "Dia da Consciência Negra", "BR", "B3", true},
        {fixed(y, 12, 24), "Véspera de Natal", "BR", "B3", true},
        {fixed(y, 12, 25), "Natal", "BR", "B3", true},
        {fixed(y, 12, 31), "Véspera de Ano-Novo", "BR", "B3", true},
        {fixed(y, 1, 1), "New Year's Day", "US", "NYSE", true},
        {nth_weekday(y, 1, 0, 3), "Martin Luther King Jr. Day", "US", "NYSE", true},
        {nth_weekday(y, 2, 0, 3), "Washington's Birthday", "US", "NYSE", true},
        {e - 2, "Good Friday", "US", "NYSE", true},
        {nth_weekday(y, 5, 0, -1), "Memorial Day", "US", "NYSE", true},
        {fixed(y, 6, 19), "Juneteenth", "US", "NYSE", true},
        {fixed(y, 7, 4), "Independence Day", "US", "NYSE", true},
        {nth_weekday(y, 9, 0, 1), "Labor Day", "US", "NYSE", true},
        {nth_weekday(y, 10, 0, 2), "Columbus Day", "US", "NYSE", false},
        {fixed(y, 11, 11), "Veterans Day", "US", "NYSE", false},
        {nth_weekday(y, 11, 3, 4), "Thanksgiving Day", "US", "NYSE", true},
        {fixed(y, 12, 25), "Christmas Day", "US", "NYSE", true},
    };
}

}  // namespace

Json holidays(TimePoint now, int extra_in_days) {
    Date today = utc_date(now);
    long t = days_from_civil(today);
    std::vector<Holiday> all;
    // Scanning the previous and next year too lets the window of 3 days back and 30 ahead cross a
    // year boundary.
    for (int y = today.year - 1; y <= today.year + 1; ++y) {
        for (const auto& h : year_holidays(y)) {
            if (h.day >= t - 3 && h.day <= t + 30) all.push_back(h);
        }
    }
    // The made-up holiday is appended last, so on a day it shares with a real one the stable sort
    // keeps it after that one, and BR entries stay ahead of US ones of the same year.
    if (extra_in_days >= 0) all.push_back({t + extra_in_days, "Feriado de teste", "BR", "B3", true});
    std::stable_sort(all.begin(), all.end(), [](const Holiday& a, const Holiday& b) { return a.day < b.day; });
    Json list = Json::array();
    for (const auto& h : all) {
        list.push_back(Json{{"date", iso_date(civil_from_days(h.day))},
                            {"name", h.name},
                            {"country", h.country},
                            {"market", h.market},
                            {"market_closed", h.closed}});
    }
    return Json{{"today", iso_date(today)}, {"holidays", list}};
}

// The download link is the base URL with /download appended.
Json version_announcement(const std::string& latest, const std::string& base_url) {
    return Json{{"latest", latest}, {"url", base_url + "/download"}};
}

}  // namespace ostrel::sim
