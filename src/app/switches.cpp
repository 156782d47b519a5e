/*
 * Builds the switches from the configuration: an absent key takes its default, and a present value
 * is on unless is_falsy judges it false.
 */
#include "app/switches.h"

#include "util/json.h"

namespace ostrel {

Switches Switches::from_config(const Json& conf) {
    const auto on = [&](const char* key, bool otherwise) { return !is_falsy(conf.value(key, Json(otherwise))); };
    // The values must follow the declaration order of the fields in Switches.
    return {on("sound_alarm", true),      on("sound_voice", false),  on("log_text", true),
            on("log_excel", true),        on("notifications", true), on("close_to_tray", false),
            on("start_minimised", false), on("hide_quotes", false)};
}

}  // namespace ostrel
