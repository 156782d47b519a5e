#pragma once
// Every strip between the window's header and the search bar, built once with the
// window and hidden: the version announcement, the operator notices, the holiday and
// the weekend strips. A strip that appears goes to the top of this stack, directly
// below the header; one that is already visible keeps its place. UI thread only.
#include <QWidget>
#include <functional>
#include <string>

#include "banners/dismissals.h"
#include "util/json.h"

namespace ostrel::banners {

class UpdateStrip;
class NoticeArea;
class HolidayStrip;
class WeekendStrip;

class Strips : public QWidget {
  public:
    // Stores one dismissal for good: a configuration key and its new value. UI thread.
    using PersistFn = std::function<void(const std::string& key, const Json& value)>;

    // `dismissed`: what the configuration holds (read_dismissals).
    Strips(QWidget* parent, const Dismissals& dismissed, PersistFn persist);

    UpdateStrip& update() const { return *update_; }
    NoticeArea& notices() const { return *notices_; }
    HolidayStrip& holiday() const { return *holiday_; }
    WeekendStrip& weekend() const { return *weekend_; }

  private:
    UpdateStrip* update_;
    NoticeArea* notices_;
    HolidayStrip* holiday_;
    WeekendStrip* weekend_;
};

}  // namespace ostrel::banners
