/*
 * Starts the relay simulator as a child process with its standard output on a pipe and takes the
 * URL it prints as its first line. From then on it talks to the child only over HTTP through
 * control(), on which the other methods are built. The destructor sends SIGTERM, waits about two
 * seconds and then sends SIGKILL. unused_url binds a loopback socket to port 0, reads the port the
 * system chose and closes the socket, giving a port on which nothing listens.
 */
#include "support/relay_sim.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/http.h"

extern char** environ;

namespace ostrel::testing {

namespace {

constexpr auto START_LIMIT = std::chrono::seconds(30);

// Reads the child's first output line, waiting at most START_LIMIT.
std::string read_first_line(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 100 ms slices so the deadline is checked often.
        if (::poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        // End of file or an error means the child closed its output without a full line; the loop
        // ends and the function throws.
        if (n <= 0) break;
        // The newline is left out of the returned URL.
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("ostrel-relay-sim did not print its URL");
}

}  // namespace

RelaySim::RelaySim(std::vector<std::string> flags) {
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes onto stdout does
    // not carry the flag, so the child keeps only that.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Port 0 lets the simulator take a free port, which it reports in the URL it prints.
    std::vector<std::string> args{OSTREL_RELAY_SIM_PATH, "--port", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    // argv points into the strings in `args`, so `args` must outlive the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // The parent closes its write end first, so a read sees end of file once the child's output
    // closes.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error("cannot start ostrel-relay-sim");
    }
    pid_ = pid;
    // If the URL never comes, the child is killed and reaped here, since a constructor that throws
    // runs no destructor.
    try {
        url_ = read_first_line(pipe_fds[0]);
    } catch (...) {
        ::close(pipe_fds[0]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw;
    }
    ::close(pipe_fds[0]);
}

RelaySim::~RelaySim() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 200 polls 10 ms apart give the child about two seconds to exit on SIGTERM.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

Json RelaySim::control(const std::string& method, const std::string& path, const Json& body) const {
    http::Request request;
    request.method = method;
    request.url = url_ + path;
    request.connect_limit_s = 5;
    request.read_limit_s = 10;
    request.direct = true;  // the controls never go through a proxy a test put in force
    if (!body.is_null()) request.json_body = body;
    auto response = http::perform(request);
    // Any status from 400 up throws, with the path, status and body in the message.
    if (response.status >= 400) {
        throw std::runtime_error("control " + path + " answered " + std::to_string(response.status) + ": " +
                                 response.body);
    }
    return http::parse_body(response);
}

Json RelaySim::push(const Json& event) const { return control("POST", "/_control/event", event); }

Json RelaySim::push_news(const Json& item) const {
    Json event{{"event", "news"}};
    // With a null item no "data" is sent and the simulator makes up the item; the item sent comes
    // back under "data".
    if (!item.is_null()) event["data"] = item;
    return push(event)["data"];
}

Json RelaySim::set_faults(const Json& patch) const { return control("POST", "/_control/faults", patch); }

void RelaySim::clear_faults() const { control("DELETE", "/_control/faults"); }

std::vector<Json> RelaySim::requests(const std::string& path) const {
    std::vector<Json> out;
    Json reply = control("GET", "/_control/requests");
    for (const auto& r : reply["requests"]) {
        // An empty path keeps every request.
        if (path.empty() || r["path"] == path) out.push_back(r);
    }
    return out;
}

void RelaySim::clear_requests() const { control("DELETE", "/_control/requests"); }

size_t RelaySim::subscribers() const { return control("GET", "/_control/state")["subscribers"].get<size_t>(); }

void RelaySim::close_streams() const { control("POST", "/_control/close-streams"); }

std::string RelaySim::issue_jwt(long exp) const {
    return control("POST", "/_control/jwt", Json{{"exp", exp}})["jwt"].get<std::string>();
}

std::string unused_url() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The port is read before the socket closes; the socket is closed so nothing listens on it.
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace ostrel::testing
