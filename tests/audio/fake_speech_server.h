#pragma once
// A speech service on loopback for tests (cpp-httplib): answers the speech request
// with fixed audio bytes, a server error, or a reply that never comes in time, and
// keeps what it was sent.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace ostrel::testing {

class FakeSpeechServer {
  public:
    enum class Mode { Audio, ServerError, Slow };
    static constexpr const char* PATH = "/v1/audio/speech";
    static constexpr const char* AUDIO =
        "ID3\x04"
        "fake-mp3-bytes";

    FakeSpeechServer();
    ~FakeSpeechServer();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + PATH; }
    void set_mode(Mode mode);
    std::string last_body() const;
    std::string last_authorization() const;

  private:
    void answer(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool closing_ = false;
    Mode mode_ = Mode::Audio;
    std::string body_;
    std::string authorization_;
};

}  // namespace ostrel::testing
