/*
 * Copies the four dismissal entries out of a configuration object; anything that is not an object
 * gives default, empty dismissals.
 */
#include "banners/dismissals.h"

namespace ostrel::banners {

Dismissals read_dismissals(const Json& config) {
    Dismissals dismissed;
    if (!config.is_object()) return dismissed;
    dismissed.version = field_text(config, DISMISSED_VERSION_KEY);
    dismissed.holiday = field_text(config, DISMISSED_HOLIDAY_KEY);
    dismissed.weekend = field_text(config, DISMISSED_WEEKEND_KEY);
    auto ids = config.find(DISMISSED_NOTICES_KEY);
    // A notice list that is not an array leaves the default empty array.
    if (ids != config.end() && ids->is_array()) dismissed.notice_ids = *ids;
    return dismissed;
}

}  // namespace ostrel::banners
