#pragma once
// The relay simulator as a child process for loopback tests: started on a free port
// with the given flags, ended when the object goes away; plus a small client for its
// control API (/_control/...).
#include <string>
#include <vector>

#include "util/json.h"

namespace ostrel::testing {

class RelaySim {
  public:
    // Starts ostrel-relay-sim --port 0 with `flags` and waits for its URL; throws
    // std::runtime_error when it does not come up.
    explicit RelaySim(std::vector<std::string> flags = {});
    ~RelaySim();
    RelaySim(const RelaySim&) = delete;
    RelaySim& operator=(const RelaySim&) = delete;

    const std::string& url() const { return url_; }
    static constexpr const char* TOKEN = "ostrel-dev-token";
    static constexpr const char* MAGIC = "ostrel-dev-magic";

    // One control call; the reply parsed as JSON (throws on a network failure or a
    // status of 400 or more).
    Json control(const std::string& method, const std::string& path, const Json& body = nullptr) const;

    // Pushes an event onto every open stream ({"event", "data", "id", "raw", "store"}).
    Json push(const Json& event) const;
    // Pushes a news event; a generated item when `item` is null. Returns the item sent.
    Json push_news(const Json& item = nullptr) const;
    // Applies fault switches (see the simulator's Faults); clear_faults() resets them.
    Json set_faults(const Json& patch) const;
    void clear_faults() const;
    // Requests received, oldest first; only those whose path equals `path` when given.
    std::vector<Json> requests(const std::string& path = "") const;
    void clear_requests() const;
    size_t subscribers() const;
    void close_streams() const;
    std::string issue_jwt(long exp) const;

  private:
    int pid_ = -1;
    std::string url_;
};

// A loopback URL on which nothing listens (connection refused).
std::string unused_url();

}  // namespace ostrel::testing
