/*
 * Flushes the app log, stdout and stderr first, since the immediate exit leaves no later chance to
 * write them.
 */
#include "storage/exit.h"

#include <cstdio>

#include "platform/platform.h"
#include "storage/applog.h"

namespace ostrel {

void end_process(int status) {
    applog::flush();
    std::fflush(stdout);
    std::fflush(stderr);
    platform::exit_now(status);
}

}  // namespace ostrel
