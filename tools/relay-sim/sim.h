#pragma once
// The simulator as a whole: its options and the state its routes share.
#include <atomic>
#include <cstdint>
#include <string>

#include "auth.h"
#include "content.h"
#include "hub.h"

namespace httplib {
class Server;
}

namespace ostrel::sim {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string token = "ostrel-dev-token";
    std::string magic = "ostrel-dev-magic";
    double rate = 0.2;  // generated news per second (0: none)
    std::uint64_t seed = 1;
    int history = 300;  // items generated over the last three days at start
    std::string latest = "2.2.0";
    std::string update_file;  // served as the published executable; none is published when empty
    int holiday_in = -1;      // adds a test holiday this many days ahead (negative: none)
    long jwt_ttl_s = 30L * 86400;
    int keepalive_ms = 10000;                    // comment lines on a quiet stream, well under the client's 30 s
    std::string keepalive_text = " keep-alive";  // sent as ":" + text + LF; "" gives 2 bytes
    bool quiet = false;                          // no notice and version events on new streams, no quotes
    long long dump_stream = 0;                   // write a stream of about this many bytes to stdout and exit
    Faults faults;
};

struct Sim {
    explicit Sim(Options o);

    Options options;
    Hub hub;
    Auth auth;
    ContentGenerator content;
    TimePoint started;
    std::string base_url;
    std::string update_bytes;  // the published executable, when there is one
    std::string update_sha;
    std::atomic<bool> stopping{false};
    std::atomic<long> keepalives_sent{0};  // over all streams, for tests that wait on them

    Json notices_now() const;
};

void install_api_routes(httplib::Server& server, Sim& sim);
void install_stream_route(httplib::Server& server, Sim& sim);
void install_control_routes(httplib::Server& server, Sim& sim);
// Fills the history and then publishes news (and quotes) at the configured rate.
void run_newsroom(Sim& sim);

}  // namespace ostrel::sim
