/*
 * Runs an httplib server on a free loopback port in its own thread. It answers every GET, POST,
 * PUT and DELETE with the same status and headers and a "{}" JSON body, and records each request
 * under a mutex. The state sits behind a pointer whose address stays fixed, so the handler and the
 * listening thread can hold it. The destructor stops the server and joins the thread, and
 * requests() returns a copy taken under the lock.
 */
#include "support/recording_server.h"

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace ostrel::testing {

struct RecordingServer::State {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Json> requests;
};

RecordingServer::RecordingServer(int status, Headers reply_headers) : state_(std::make_unique<State>()) {
    httplib::Server::Handler record = [state = state_.get(), status, reply_headers](const httplib::Request& req,
                                                                                   httplib::Response& res) {
        Json headers = Json::object();
        // A header name that comes more than once keeps only its last value, since each assignment
        // overwrites the one before.
        for (const auto& [name, value] : req.headers) headers[name] = value;
        {
            std::lock_guard lock(state->mutex);
            state->requests.push_back(
                Json{{"method", req.method}, {"path", req.path}, {"headers", headers}, {"body", req.body}});
        }
        res.status = status;
        for (const auto& [name, value] : reply_headers) res.set_header(name, value);
        res.set_content("{}", "application/json");
    };
    // ".*" matches every path, so any request of these four methods is recorded.
    state_->server.Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record);
    const int port = state_->server.bind_to_any_port("127.0.0.1");
    // A port of zero or less means binding failed; the constructor throws before any thread is
    // started.
    if (port <= 0) throw std::runtime_error("recording server: no port");
    url_ = "http://127.0.0.1:" + std::to_string(port);
    // Listening from here on: a connection waits for the thread's first accept.
    state_->thread = std::thread([state = state_.get()] { state->server.listen_after_bind(); });
}

RecordingServer::~RecordingServer() {
    state_->server.stop();
    state_->thread.join();
}

std::vector<Json> RecordingServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void RecordingServer::clear() const {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

}  // namespace ostrel::testing
