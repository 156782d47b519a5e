/*
 * Keeps the process-wide proxy choice behind a mutex and hands readers a shared pointer, so a
 * reader keeps its choice even when start-up replaces it. Until set_in_force runs, the first
 * in_force call decides one from the system and the environment.
 */
#include "net/proxy_state.h"

#include <mutex>

#include "platform/platform.h"

namespace ostrel::proxy {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const Choice> choice;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void set_in_force(Choice choice) {
    // Built before the lock is taken, so the lock covers only the pointer swap.
    auto fresh = std::make_shared<const Choice>(std::move(choice));
    std::lock_guard lock(state().mutex);
    state().choice = std::move(fresh);
}

std::shared_ptr<const Choice> in_force() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.choice) s.choice = std::make_shared<const Choice>(decide(nullptr, platform::system_proxy(), process_environment()));
    return s.choice;
}

}  // namespace ostrel::proxy
