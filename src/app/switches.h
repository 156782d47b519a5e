#pragma once
// The persisted switches of the toolbar and status bar.
#include "util/json.h"

namespace ostrel {

struct Switches {
    bool alarm = true;
    bool voice = false;
    bool log_text = true;
    bool log_excel = true;
    bool notifications = true;     // desktop notifications of the items that alert
    bool close_to_tray = false;    // the close button hides the window when a tray is there
    bool start_minimised = false;  // the client starts in the tray (without one, as usual)
    bool hide_quotes = false;      // quote lines are journalled but not drawn in the feed

    // The switches as the configuration stores them; absent ones keep their defaults.
    static Switches from_config(const Json& conf);
};

}  // namespace ostrel
