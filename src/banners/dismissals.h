#pragma once
// What the user dismissed for good from the strips, as the configuration keeps it.
#include <string>

#include "util/json.h"

namespace ostrel::banners {

inline constexpr const char* DISMISSED_VERSION_KEY = "dismissed_version";
inline constexpr const char* DISMISSED_NOTICES_KEY = "dismissed_notice_ids";
inline constexpr const char* DISMISSED_HOLIDAY_KEY = "dismissed_holiday";
inline constexpr const char* DISMISSED_WEEKEND_KEY = "dismissed_weekend";

struct Dismissals {
    std::string version;              // the last announced version dismissed
    Json notice_ids = Json::array();  // every dismissed notice id, a set kept as a list
    std::string holiday;              // the date of the holiday dismissed last
    std::string weekend;              // the Saturday of the weekend dismissed last
    bool operator==(const Dismissals&) const = default;
};

// The dismissals stored in a configuration record (values in their text form); a missing
// key, a null, or a notice list that is no list counts as nothing dismissed.
Dismissals read_dismissals(const Json& config);

}  // namespace ostrel::banners
