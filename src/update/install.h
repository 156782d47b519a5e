#pragma once
// The local side of the self-update: the consent question's text, the
// hand-over to a downloaded build, its install over the normal name, and the clean-up
// of a leftover download.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "update/singleton.h"

namespace ostrel::install {

// The consent question, asked in Portuguese whatever the interface language.
inline constexpr std::string_view CONSENT_TITLE = "Atualização disponível";
// Its four lines: the current version, the new one ("?" when unknown), an empty line
// and the question.
std::string consent_text(std::string_view current_version, std::string_view remote_version);

// How the install step waits for the old process: at most `max_wait`, trying the lock
// every `poll`. The clock and the sleep are the real ones unless a test replaces them.
struct Waiting {
    std::chrono::milliseconds max_wait{std::chrono::seconds(30)};
    std::chrono::milliseconds poll{300};
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};
// What start-up gives the install step: 45 s.
inline constexpr std::chrono::seconds START_UP_MAX_WAIT{45};

// Waits until the single-instance lock of `service` can be taken (the old process has
// ended), releases it at once, and copies the running `_new` executable over the
// normal name (through a temporary file renamed into place, with permission bits and
// times). True when the copy is in place; false, logged, when the wait ran out or the
// system refused the copy.
bool finish_self_install(const std::string& exe_path, std::string_view service = singleton::DEFAULT_NAME,
                         const Waiting& waiting = {});

// Start-up's install step: nothing unless `exe_path`'s stem ends with "_new"; then
// finish_self_install with 45 s, both outcomes logged. Call it before the single-
// instance guard: on POSIX, releasing the lock taken here would also drop the guard's.
void maybe_finish_self_update(const std::string& exe_path, Waiting waiting = {.max_wait = START_UP_MAX_WAIT});

// Deletes the "_new" file of `exe_path` and the "_new.tmp" of a download that was cut
// short, when there are; a failure is ignored.
void cleanup_leftover_new(const std::string& exe_path);

// Starts `new_path` detached and logs the hand-over: the caller must then end the
// process with status 0 at once, freeing the lock the new process waits for. When the
// new build cannot be started, logs it, deletes it and returns false: the client keeps
// running. Nothing happens, and false comes back, when either path is empty.
bool apply_update(const std::string& exe_path, const std::string& new_path);

}  // namespace ostrel::install
