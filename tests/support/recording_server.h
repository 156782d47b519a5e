#pragma once
// A loopback HTTP server that answers every request alike (404 unless told otherwise)
// and records what reached it: method, path, headers and body. The other origin of the
// redirect tests; a proxy that asks for credentials.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/json.h"

namespace ostrel::testing {

class RecordingServer {
  public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    explicit RecordingServer(int status = 404, Headers reply_headers = {});
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    // http://127.0.0.1:<port>
    const std::string& url() const { return url_; }
    // Every request so far, oldest first: {"method", "path", "headers": {name: value}, "body"}.
    std::vector<Json> requests() const;
    void clear() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::string url_;
};

}  // namespace ostrel::testing
