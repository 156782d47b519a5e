/*
 * Flushes log and stdout/stderr, then _Exit skips destructors and atexit handlers.
 */
#include "app/exit.h"

#include <cstdio>
#include <cstdlib>

#include "storage/applog.h"

namespace ostrel {

void end_process(int status) {
    applog::flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace ostrel
