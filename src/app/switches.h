#pragma once
// The persisted switches of the toolbar and status bar.
#include "util/json.h"

namespace ostrel {

struct Switches {
    bool alarm = true;
    bool voice = false;
    bool log_text = true;
    bool log_excel = true;

    // The switches as the configuration stores them; absent ones keep their defaults.
    static Switches from_config(const Json& conf);
};

}  // namespace ostrel
