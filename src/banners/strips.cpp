/*
 * Builds the container for the four strips in a fixed starting order, with no margins and no
 * spacing. Each strip gets the value dismissed before and a callback that stores a new dismissal
 * under that strip's configuration key. An empty `persist` is allowed: each callback checks it and
 * then stores nothing.
 */
#include "banners/strips.h"

#include <QVBoxLayout>

#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/update_strip.h"
#include "util/version.h"

namespace ostrel::banners {

namespace {

// Wraps the single text value a strip dismisses as Json under a fixed key; the key pointer is
// captured as is, so it must point to text that lives for the whole run.
DismissedFn store_under(const Strips::PersistFn& persist, const char* key) {
    return [persist, key](const std::string& value) {
        if (persist) persist(key, Json(value));
    };
}

}  // namespace

Strips::Strips(QWidget* parent, const Dismissals& dismissed, PersistFn persist)
    : QWidget(parent),
      update_(new UpdateStrip(this, dismissed.version, store_under(persist, DISMISSED_VERSION_KEY),
                              std::string(version::VERSION))),
      notices_(new NoticeArea(this, dismissed.notice_ids,
                              [persist](const Json& ids) {
                                  // The notice area reports its whole Json collection of ids, so
                                  // this callback stores it directly instead of going through
                                  // store_under.
                                  if (persist) persist(DISMISSED_NOTICES_KEY, ids);
                              })),
      holiday_(new HolidayStrip(this, dismissed.holiday, store_under(persist, DISMISSED_HOLIDAY_KEY))),
      weekend_(new WeekendStrip(this, dismissed.weekend, store_under(persist, DISMISSED_WEEKEND_KEY))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A fixed vertical policy makes the container's height follow its layout's size hint rather
    // than stretch.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // This is only the starting order; a strip that appears later is moved to the top by
    // show_on_top.
    for (QWidget* strip : {static_cast<QWidget*>(update_), static_cast<QWidget*>(notices_),
                           static_cast<QWidget*>(holiday_), static_cast<QWidget*>(weekend_)}) {
        layout->addWidget(strip);
    }
}

}  // namespace ostrel::banners
