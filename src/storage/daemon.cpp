/*
 * Runs background work on detached threads, each wrapped so that an exception escaping it is
 * logged with the thread's name instead of ending the process.
 */
#include "storage/daemon.h"

#include <thread>

#include "storage/applog.h"

namespace ostrel {

void run_guarded(const std::string& name, const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        // An empty thread name is shown as "?".
        applog::log_exception("root", spdlog::level::err,
                              "Exceção não tratada na thread " + (name.empty() ? std::string("?") : name),
                              std::current_exception());
    }
}

void spawn_daemon(std::string name, std::function<void()> work) {
    std::thread([name = std::move(name), work = std::move(work)] { run_guarded(name, work); }).detach();
}

}  // namespace ostrel
