/*
 * Runs tinyproxy as a child process for proxy tests. The constructor finds the binary and asks the
 * kernel for an unused loopback port. It writes a config and log path into the object's temporary
 * directory, spawns the proxy with its output sent to a file, and waits up to 30 seconds for the
 * port to accept connections. The destructor sends SIGTERM and escalates to SIGKILL. log() and
 * requests_with() read the log file the config names, so they see only what tinyproxy has written
 * so far.
 */
#include "support/tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

// The current environment, handed unchanged to the spawned proxy by posix_spawn.
extern char** environ;

namespace ostrel::testing {

namespace {

// Binds port 0 on loopback so the kernel picks an unused port, reads the number back with
// getsockname, and closes the socket so tinyproxy can bind that number itself.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Fixed system directories are searched before the PATH entries, in order; the first executable
// named tinyproxy wins.
std::optional<std::string> Tinyproxy::binary() {
    std::vector<std::string> dirs{"/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string dir; std::getline(list, dir, ':');) dirs.push_back(dir);
    }
    for (const auto& dir : dirs) {
        auto candidate = std::filesystem::path(dir) / "tinyproxy";
        // Empty entries, as from "::" or a trailing colon in PATH, are skipped instead of being
        // joined into a bare relative name.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

Tinyproxy::Tinyproxy(Options options) {
    auto path = binary();
    if (!path) throw std::runtime_error("tinyproxy is not installed");
    port_ = free_port();
    url_ = "http://127.0.0.1:" + std::to_string(port_);
    std::string conf = "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nAllow 127.0.0.1\n" + "Timeout " +
                       std::to_string(options.idle_limit_s) + "\nLogFile \"" + dir_.file("tinyproxy.log") +
                       "\"\nLogLevel Info\nMaxClients 50\n";
    // The BasicAuth line is added only when a user is set; the password is appended as given, even
    // when empty.
    if (!options.user.empty()) conf += "BasicAuth " + options.user + " " + options.password + "\n";
    write_file(dir_.file("tinyproxy.conf"), conf);

    // With -d the proxy stays in the foreground, so the spawned pid is the proxy itself and the
    // waitpid checks below track it.
    std::vector<std::string> args{*path, "-d", "-c", dir_.file("tinyproxy.conf")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout is opened onto the file first, then duplicated onto stderr, so both streams land in
    // one file; it is read back into the exception when startup fails.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir_.file("stdout").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start tinyproxy");
    pid_ = pid;
    // The wait also ends when the child has already exited, so a failing start does not use up the
    // full 30 seconds; the second accepts() then tells the two outcomes apart.
    if (!wait_until([&] { return accepts(port_) || ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                    std::chrono::seconds(30)) ||
        !accepts(port_)) {
        std::string output = read_file(dir_.file("stdout"));
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("tinyproxy did not come up: " + output);
    }
}

// Grants the proxy up to 300 polls of 10 ms, about 3 seconds, to end after SIGTERM before killing
// it and reaping with a blocking wait.
Tinyproxy::~Tinyproxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

// Returns an empty string until tinyproxy has created the log; the error_code overload makes a
// failed check count as absent instead of throwing.
std::string Tinyproxy::log() const {
    std::error_code ignored;
    if (!std::filesystem::exists(dir_.file("tinyproxy.log"), ignored)) return {};
    return read_file(dir_.file("tinyproxy.log"));
}

size_t Tinyproxy::requests_with(const std::string& part) const {
    std::stringstream lines(log());
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Request (file descriptor") != std::string::npos && line.find(part) != std::string::npos) ++count;
    }
    return count;
}

}  // namespace ostrel::testing
