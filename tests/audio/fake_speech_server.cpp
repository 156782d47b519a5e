/*
 * Serves the speech path on a loopback port from its own thread; the constructor returns only once
 * the server is running. Each request's body and Authorization header are stored under the mutex
 * and can be read back afterwards; the reply follows the current mode. In Slow mode the handler
 * waits on released_ until the destructor sets closing_, so destruction wakes a held request
 * before stopping the server and joining the thread.
 */
#include "fake_speech_server.h"

#include "support/test_support.h"

namespace ostrel::testing {

FakeSpeechServer::FakeSpeechServer() {
    server_.Post(PATH,
                 [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    // Any free port; url() reports it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A request sent right after construction would otherwise reach a server that is not yet
    // listening.
    wait_until([this] { return server_.is_running(); });
}

FakeSpeechServer::~FakeSpeechServer() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Wakes a Slow handler first; otherwise stop and join could wait up to 30 seconds for it.
    released_.notify_all();
    server_.stop();
    thread_.join();
}

void FakeSpeechServer::set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

std::string FakeSpeechServer::last_body() const {
    std::lock_guard lock(mutex_);
    return body_;
}

std::string FakeSpeechServer::last_authorization() const {
    std::lock_guard lock(mutex_);
    return authorization_;
}

void FakeSpeechServer::answer(const httplib::Request& request, httplib::Response& response) {
    // A unique_lock because wait_for releases the mutex while waiting, letting set_mode and the
    // getters run meanwhile.
    std::unique_lock lock(mutex_);
    body_ = request.body;
    authorization_ = request.get_header_value("Authorization");
    switch (mode_) {
        case Mode::Audio: response.set_content(AUDIO, "audio/mpeg"); return;
        case Mode::ServerError:
            response.status = 500;
            response.set_content("{\"error\":\"overloaded\"}", "application/json");
            return;
        case Mode::Slow:
            // Holds the reply back far longer than the client's read limit.
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return closing_; });
            response.set_content(AUDIO, "audio/mpeg");
            return;
    }
}

}  // namespace ostrel::testing
