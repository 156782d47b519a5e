#pragma once
// A child process for the process tests: started with posix_spawn, its standard output
// read through a pipe, killed and reaped when the object goes away.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ostrel::testing {

class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (error != 0) throw std::runtime_error("posix_spawn " + args[0]);
    }
    ~Child() {
        kill();
        ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its output, or nullopt when none comes within `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

    // Its exit status once it has ended on its own, or nullopt when it still runs
    // after `limit` or did not end normally.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        wait_until([this] { return reap(WNOHANG); }, limit);
        if (running() || !WIFEXITED(status_)) return std::nullopt;
        return WEXITSTATUS(status_);
    }

    void kill() {
        if (!running()) return;
        ::kill(pid_, SIGKILL);
        reap(0);
    }

    bool running() const { return !reaped_; }

  private:
    bool reap(int options) {
        if (reaped_) return true;
        if (::waitpid(pid_, &status_, options) == pid_) reaped_ = true;
        return reaped_;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace ostrel::testing
