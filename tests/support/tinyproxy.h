#pragma once
// tinyproxy as a child process for proxy tests: started on a free loopback port with a
// configuration written here (only 127.0.0.1 allowed, an idle limit, optional basic
// authentication, a log of the requests), ended when the object goes away.
#include <optional>
#include <string>

#include "support/test_support.h"

namespace ostrel::testing {

class Tinyproxy {
  public:
    struct Options {
        int idle_limit_s = 600;  // "Timeout": an idle connection is closed after this
        std::string user;        // with `password`: "BasicAuth user password"
        std::string password;
    };

    // The binary's path, or nullopt when tinyproxy is not installed (tests skip then).
    static std::optional<std::string> binary();

    // Starts tinyproxy and waits until it accepts connections; throws
    // std::runtime_error when it does not come up.
    explicit Tinyproxy(Options options);
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // http://127.0.0.1:<port>
    const std::string& url() const { return url_; }
    int port() const { return port_; }
    // The log so far.
    std::string log() const;
    // Requests the proxy received whose request line holds `part` ("GET http://...").
    size_t requests_with(const std::string& part) const;

  private:
    TempDir dir_;
    int pid_ = -1;
    int port_ = 0;
    std::string url_;
};

}  // namespace ostrel::testing
