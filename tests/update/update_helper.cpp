// A small program of the core for process tests of the single-instance lock and the
// install copy:
//   update_helper hold NAME              takes the lock of NAME (a held lock ends the
//                                        program with status 0), prints "held" and waits
//   update_helper install NEW_PATH NAME  the install step of NEW_PATH, waiting on NAME
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "update/install.h"
#include "update/singleton.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 3) {
        ostrel::singleton::guard_or_exit(argv[2]);
        std::puts("held");
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (command == "install" && argc == 4) {
        return ostrel::install::finish_self_install(argv[2], argv[3]) ? 0 : 1;
    }
    std::fputs("usage: update_helper hold NAME | install NEW_PATH NAME\n", stderr);
    return 2;
}
