#pragma once
// The guarded body of the process entry.
#include <functional>

namespace ostrel {

// Runs `body` (construct App, run the UI loop) and returns its status. An ordinary
// error escaping it is logged on "ostrel.client" as the text of `fatal.error` in the
// active language, with its details, and gives the failure status 1.
int run_entry(const std::function<int()>& body);

}  // namespace ostrel
