#pragma once
// The application's own version, fixed at build time.
#include <string_view>

namespace ostrel::version {

// "2.1.14": shown in the status bar, logged at start-up, sent as X-Ostrel-Version and
// compared with announced versions.
extern const std::string_view VERSION;

}  // namespace ostrel::version
