// The POSIX side of the end requests: SIGTERM, SIGINT and SIGHUP write their number to
// a self-pipe, which the UI loop reads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "platform/platform.h"

namespace ostrel::platform {

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_end_now = 0;

// Async-signal-safe: one write(2) of one byte, errno kept (or _exit(2) once armed). A full pipe already holds a
// request, so a byte that does not fit is not missed.
void on_end_signal(int number) {
    if (g_end_now != 0) ::_exit(0);
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

const char* signal_name(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "sinal";
    }
}

}  // namespace

std::intptr_t watch_end_requests() {
    static const int read_end = [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        struct sigaction action {};
        action.sa_handler = &on_end_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : END_SIGNALS) ::sigaction(number, &action, nullptr);
        return g_pipe[0];
    }();
    return read_end;
}

void set_end_at_once(bool at_once) { g_end_now = at_once ? 1 : 0; }

std::vector<std::string> take_end_requests() {
    std::vector<std::string> names;
    if (g_pipe[0] < 0) return names;
    char bytes[64];
    while (true) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) names.emplace_back(signal_name(bytes[i]));
    }
    return names;
}

}  // namespace ostrel::platform
