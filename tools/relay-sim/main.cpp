// ostrel-relay-sim: a relay for development and tests on loopback. It serves every
// request of the client and the live stream with generated content, and can inject
// faults. The first line it prints is the URL it listens on.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim.h"
#include "util/text.h"

namespace ostrel::sim {

// auth and content are built from the member `options`, since `o` has already been moved from.
Sim::Sim(Options o)
    : options(std::move(o)),
      auth(options.token, options.magic, options.jwt_ttl_s),
      content(options.seed),
      started(Clock::now()) {
    // Faults from command-line flags become the hub's starting switches.
    hub.set_faults(options.faults);
}

Json Sim::notices_now() const { return notices(Clock::now(), started); }

namespace {

constexpr const char* USAGE = R"(ostrel-relay-sim [options]
  --port N            port on 127.0.0.1 (0: any free port; default 8765)
  --host H            address to listen on (default 127.0.0.1)
  --token T           the feed token accepted (default ostrel-dev-token)
  --magic M           the magic-link token exchanged for a JWT (default ostrel-dev-magic)
  --rate R            generated news per second (default 0.2; 0: none)
  --seed S            content seed (default 1)
  --history N         items generated over the last three days at start (default 300)
  --latest V          announced client version (default 2.2.0)
  --update-file P     file served as the published executable (without it none is published)
  --holiday-in N      adds a test holiday N days ahead
  --jwt-ttl S         lifetime of issued JWTs in seconds (default 30 days)
  --keepalive-ms N    comment lines on a quiet stream (default 10000)
  --keepalive-text T  the comment's text after ":" (default " keep-alive"; "" sends ":" LF)
  --quiet             no notice, version or quote events
  --dump-stream BYTES writes a realistic event stream of about BYTES to stdout and exits
faults:
  --fault-401-boot    401 to GET /api/news      --fault-401-stream  401 to GET /api/stream
  --fault-409-claim   409 to POST /api/claim    --fault-stream-5xx  503 to GET /api/stream
  --drop-after N      end each stream after N events
  --silence           streams send nothing more (open ones too) until it is cleared
  --broken-json       a broken data line before every stream event
  --slow MS           every reply waits MS milliseconds
control API: POST /_control/event, GET|POST|DELETE /_control/faults,
  GET|DELETE /_control/requests, GET /_control/state, POST /_control/jwt,
  POST /_control/unbind, POST /_control/close-streams
)";

// Exits with status 2 after printing the message and the full usage text.
[[noreturn]] void usage_error(const std::string& message) {
    std::cerr << "ostrel-relay-sim: " << message << "\n\n" << USAGE;
    std::exit(2);
}

long long number_arg(const std::string& flag, const char* value) {
    auto n = parse_whole_number(value);
    if (!n) usage_error("bad number for " + flag);
    return *n;
}

// The value lambda consumes the next argument by advancing i. A later flag overrides an earlier
// one on the same key, so --fault-401-stream followed by --fault-stream-5xx leaves 503.
Options parse_args(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage_error("missing value for " + flag);
            return argv[++i];
        };
        if (flag == "--help" || flag == "-h") {
            std::cout << USAGE;
            std::exit(0);
        } else if (flag == "--port")
            o.port = static_cast<int>(number_arg(flag, value()));
        else if (flag == "--host")
            o.host = value();
        else if (flag == "--token")
            o.token = value();
        else if (flag == "--magic")
            o.magic = value();
        else if (flag == "--rate")
            o.rate = std::atof(value());
        else if (flag == "--seed")
            o.seed = static_cast<std::uint64_t>(number_arg(flag, value()));
        else if (flag == "--history")
            o.history = static_cast<int>(number_arg(flag, value()));
        else if (flag == "--latest")
            o.latest = value();
        else if (flag == "--update-file")
            o.update_file = value();
        else if (flag == "--holiday-in")
            o.holiday_in = static_cast<int>(number_arg(flag, value()));
        else if (flag == "--jwt-ttl")
            o.jwt_ttl_s = static_cast<long>(number_arg(flag, value()));
        else if (flag == "--keepalive-ms")
            o.keepalive_ms = static_cast<int>(number_arg(flag, value()));
        else if (flag == "--keepalive-text")
            o.keepalive_text = value();
        else if (flag == "--quiet")
            o.quiet = true;
        else if (flag == "--dump-stream")
            o.dump_stream = number_arg(flag, value());
        else if (flag == "--fault-401-boot")
            o.faults.status["/api/news"] = 401;
        else if (flag == "--fault-401-stream")
            o.faults.status["/api/stream"] = 401;
        else if (flag == "--fault-409-claim")
            o.faults.status["/api/claim"] = 409;
        else if (flag == "--fault-stream-5xx")
            o.faults.status["/api/stream"] = 503;
        else if (flag == "--drop-after")
            o.faults.drop_after = static_cast<int>(number_arg(flag, value()));
        else if (flag == "--silence")
            o.faults.silence = true;
        else if (flag == "--broken-json")
            o.faults.broken_json = true;
        else if (flag == "--slow")
            o.faults.delay_ms = static_cast<int>(number_arg(flag, value()));
        else
            usage_error("unknown option " + flag);
    }
    // Checked after every flag is read, so the order of flags does not matter.
    if (o.keepalive_ms < 10) usage_error("--keepalive-ms too small");
    return o;
}

std::string update_bytes(const Options& o) {
    std::ifstream in(o.update_file, std::ios::binary);
    // An unreadable update file stops the program with a usage error before anything is served.
    if (!in) usage_error("cannot read " + o.update_file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Spreads n items evenly inside the last 72 hours, with neither end included. For n = 300, the
// step is 259200 s / 301 ≈ 861 s, so the first item is about 861 s after now−72h and the last
// about 861 s before now. A history count of zero or less generates nothing.
void fill_history(Sim& sim) {
    using namespace std::chrono;
    auto now = Clock::now();
    auto span = hours(72);
    int n = std::max(0, sim.options.history);
    for (int i = 0; i < n; ++i) {
        // Multiplying in milliseconds before dividing keeps the spacing exact. 259,200,000 × 301
        // still fits in the 64-bit count.
        auto ts = now - span + duration_cast<milliseconds>(span) * (i + 1) / (n + 1);
        sim.hub.add_history(sim.content.news(time_point_cast<milliseconds>(ts)));
    }
}

// The stream a client would read over a long session, for benchmarks: news with ids,
// quotes, keep-alive comments and now and then the notices.
void dump_stream(Sim& sim, long long bytes) {
    std::string out;
    // Timestamps start 30 days back and grow by 700 to 1599 ms, cycling over n. For example, n = 0
    // adds 700, n = 899 adds 1599 and n = 900 adds 700 again.
    auto ts = Clock::now() - std::chrono::hours(24 * 30);
    long long written = 0;
    for (long n = 0; written < bytes; ++n) {
        ts += std::chrono::milliseconds(700 + n % 900);
        Json item = sim.content.news(std::chrono::time_point_cast<std::chrono::milliseconds>(ts));
        out += "id: " + field_text(item, "ts") + "\nevent: news\ndata: " + feed_item(item).dump() + "\n\n";
        // Every third item gets a quote and every 20th a keep-alive comment. Every 500th gets
        // notices, starting with the first item.
        if (n % 3 == 0) out += "event: quote\ndata: " + sim.content.quote(item, ts).dump() + "\n\n";
        if (n % 20 == 0) out += ": keep-alive\n\n";
        if (n % 500 == 0) out += "event: notice\ndata: " + notices(ts, ts).dump() + "\n\n";
        // Output is written in chunks of a little over 1 MiB, or when the target is reached. The
        // last chunk can push the total past `bytes`.
        if (out.size() > (1u << 20) || written + static_cast<long long>(out.size()) >= bytes) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            written += static_cast<long long>(out.size());
            out.clear();
        }
    }
    std::fflush(stdout);
}

// SIGINT and SIGTERM end the process at once: open streams never hold it up.
void exit_on_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The signals must be blocked before any other thread exists, so that every thread inherits
    // the mask and only the sigwait thread receives them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        sigwait(&set, &sig);
        // _Exit skips destructors and atexit handlers, so stdout is flushed explicitly first.
        std::fflush(stdout);
        std::_Exit(0);
    }).detach();
}

}  // namespace

}  // namespace ostrel::sim

int main(int argc, char** argv) {
    using namespace ostrel::sim;
    // Ignoring SIGPIPE makes a write to a client that has gone away fail as an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    exit_on_signals();
    Sim sim(parse_args(argc, argv));
    // Dump mode returns before the update file, the history or the server are set up.
    if (sim.options.dump_stream > 0) {
        dump_stream(sim, sim.options.dump_stream);
        return 0;
    }
    // The file is read and hashed once. The update routes serve these cached bytes and this hash.
    if (!sim.options.update_file.empty()) {
        sim.update_bytes = update_bytes(sim.options);
        sim.update_sha = sha256_hex(sim.update_bytes);
    }
    fill_history(sim);

    httplib::Server server;
    // The pool sets how many connections the server handles at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    install_api_routes(server, sim);
    install_stream_route(server, sim);
    install_control_routes(server, sim);

    int port = sim.options.port;
    if (port == 0) {
        // bind_to_any_port returns the port it chose. A failure in either branch leaves port at
        // zero or below.
        port = server.bind_to_any_port(sim.options.host);
    } else if (!server.bind_to_port(sim.options.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "ostrel-relay-sim: cannot listen on " << sim.options.host << ":" << sim.options.port << "\n";
        return 1;
    }
    // base_url is built after binding, so it holds the real port even when --port 0 was given.
    sim.base_url = "http://" + sim.options.host + ":" + std::to_string(port);
    std::printf("%s\n", sim.base_url.c_str());
    std::printf("token: %s\n", sim.options.token.c_str());
    std::printf("magic link: %s/login#t=%s&src=relay-sim\n", sim.base_url.c_str(), sim.options.magic.c_str());
    // Flushing here lets a process reading the pipe see the URL at once.
    std::fflush(stdout);

    // The newsroom starts only after the port is bound.
    std::thread([&sim] { run_newsroom(sim); }).detach();
    // Blocks until the server stops. stopping is then set, which ends the newsroom loop.
    server.listen_after_bind();
    sim.stopping = true;
    return 0;
}
