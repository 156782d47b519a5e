// The one redirect rule: the rule alone over a table of hops, then every relay call
// redirected by the simulator's `redirect` fault to another loopback origin (a server
// that records what reached it) and to plain http elsewhere (refused before a byte goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>

#include "net/redirect_rule.h"
#include "relay/relay_api.h"
#include "relay/stream.h"
#include "support/log_capture.h"
#include "support/recording_server.h"
#include "support/relay_sim.h"
#include "update/updater.h"

namespace ostrel::http {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;

Request sent(const std::string& method, const std::string& url) {
    Request request;
    request.method = method;
    request.url = url;
    request.headers = {{"Authorization", "Bearer secret"}, {"X-Device-Id", "device"}};
    if (method == "POST") request.json_body = Json{{"token", "raw"}};
    return request;
}

TEST(RedirectRule, SameOriginHttpsToHttpsAndLoopbackToLoopbackOnly) {
    struct Case {
        const char* method;
        const char* from;
        long status;
        const char* to;
        const char* goes_as;  // the method that goes on; "" when refused
        bool keeps_own;       // the headers go along (and the body, for a request that stays a POST)
    };
    const Case cases[] = {
        {"GET", "https://relay.example/api/me", 302, "https://relay.example/api/me2", "GET", true},
        {"GET", "https://relay.example/api/me", 302, "https://RELAY.example:443/x", "GET", true},
        {"GET", "https://relay.example/api/me", 302, "https://cdn.example/x", "GET", false},
        {"GET", "https://relay.example/api/me", 302, "https://relay.example:8443/x", "GET", false},
        {"GET", "https://relay.example/api/me", 302, "http://relay.example/x", "", false},
        {"GET", "http://relay.example/api/me", 302, "http://relay.example/x", "GET", true},
        {"GET", "http://relay.example/api/me", 302, "https://relay.example/x", "", false},
        {"GET", "http://127.0.0.1:8765/api/me", 302, "http://127.0.0.1:9000/x", "GET", false},
        {"GET", "http://127.0.0.1:8765/api/me", 302, "http://localhost:8765/x", "GET", false},
        {"GET", "http://127.0.0.1:8765/api/me", 302, "http://192.0.2.1/x", "", false},
        {"GET", "http://127.0.0.1:8765/api/me", 302, "https://relay.example/x", "", false},
        {"GET", "https://relay.example/api/me", 302, "ftp://relay.example/x", "", false},
        {"GET", "https://relay.example/api/me", 302, "file:///etc/passwd", "", false},
        {"GET", "https://relay.example/api/me", 302, "not an address", "", false},
        {"POST", "https://relay.example/auth/magic", 307, "https://relay.example/auth/m2", "POST", true},
        {"POST", "https://relay.example/auth/magic", 308, "https://other.example/auth/magic", "", false},
        {"POST", "http://127.0.0.1:1/auth/magic", 307, "http://127.0.0.1:2/auth/magic", "", false},
        {"POST", "https://relay.example/auth/magic", 303, "https://relay.example/done", "GET", true},
        {"POST", "https://relay.example/auth/magic", 302, "https://other.example/done", "GET", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.from + " " + std::to_string(c.status) + " → " + c.to);
        const Request request = sent(c.method, c.from);
        if (std::string(c.goes_as).empty()) {
            EXPECT_THROW(redirected(request, c.status, c.to), NetworkError);
            continue;
        }
        const Request next = redirected(request, c.status, c.to);
        EXPECT_EQ(next.url, c.to);
        EXPECT_EQ(next.method, c.goes_as);
        EXPECT_EQ(next.headers.size(), c.keeps_own ? 2u : 0u);
        EXPECT_EQ(next.json_body.has_value(), c.keeps_own && next.method == "POST");
    }
}

// ---- every relay call, redirected by the relay ----

const std::string DEVICE = "0b1c2d3e-4f50-4a61-8b72-9c8d7e6f5a4b";

class RedirectedCalls : public ::testing::Test {
  protected:
    // The stream thread until `settled`, with back-off waits of 20 ms.
    void run_stream(const std::function<bool()>& settled, const std::function<void()>& once_connected = {}) {
        auto connected = std::make_shared<std::atomic<int>>(0);
        feed::StreamOptions options;
        options.jitter = [] { return 0.0; };
        options.sleep = [](double) { std::this_thread::sleep_for(20ms); };
        auto handle = feed::start(
            sim.url(), feed::Credentials{RelaySim::TOKEN, DEVICE, ""}, [](feed::FeedEvent) {},
            [connected](feed::StatusMessage m) {
                if (m.key == "status.connected") ++*connected;
            },
            options);
        if (once_connected) {
            EXPECT_TRUE(wait_until([&] { return *connected > 0; }));
            once_connected();
        }
        EXPECT_TRUE(wait_until(settled, 30s));
        handle->stop();
        EXPECT_TRUE(handle->wait_finished(30s));
    }

    // One relay call: `arm` puts the redirect fault in force (before the call, or for
    // the gap load once the stream is up), `settled` says the redirect was acted on.
    using Run = std::function<void(const std::function<void()>& arm, const std::function<bool()>& settled)>;
    struct Call {
        const char* name;
        const char* route;
        bool posts;
        Run run;
    };

    // A call that returns when it is done.
    static Run once(std::function<void()> call) {
        return [call = std::move(call)](const auto& arm, const auto&) {
            arm();
            call();
        };
    }

    std::vector<Call> calls() {
        const feed::Credentials creds{RelaySim::TOKEN, DEVICE, ""};
        const std::string relay = sim.url();
        const Run stream = [this](const auto& arm, const auto& settled) {
            arm();
            run_stream(settled);
        };
        return {
            {"stream", "/api/stream", false, stream},
            {"boot load", "/api/news", false, stream},
            {"gap load", "/api/news", false,
             [this](const auto& arm, const auto& settled) {
                 run_stream(settled, [&] {
                     arm();
                     sim.close_streams();
                 });
             }},
            {"article", "/api/news/{hash}", false, once([=] { feed::fetch_article(relay, "abc123", creds); })},
            {"search", "/api/search", false, once([=] { feed::search_news(relay, "petróleo", creds); })},
            {"account", "/api/me", false, once([=] { feed::fetch_me(relay, creds); })},
            {"claim", "/api/claim", true, once([=] { feed::claim_device(relay, creds); })},
            {"telemetry", "/api/telemetry", true, once([=] { feed::report_telemetry(relay, "evento", "x", creds); })},
            {"magic exchange", "/auth/magic", true, once([=] { feed::exchange_magic_for_jwt(relay, RelaySim::MAGIC); })},
            {"update check", "/api/update/version", false,
             once([=, this] { updater::check_and_download(relay, RelaySim::TOKEN, dir.file("Ostrel")); })},
        };
    }

    // Redirects `call`'s route to the same path at `origin`, with `status`.
    std::function<void()> redirect(const Call& call, const std::string& origin, long status = 302) const {
        return [this, route = std::string(call.route), target = location(origin, call.route), status] {
            sim.set_faults({{"redirect", {{route, target}}}, {"redirect_status", status}});
        };
    }

    // The location the relay names for `route`: the same path at `origin` (an article's
    // hash and the query included, as the relay would).
    static std::string location(const std::string& origin, const std::string& route) {
        return origin + (route == "/api/news/{hash}" ? std::string("/api/news/abc123") : route);
    }

    static bool has_header(const Json& request, std::string name) {
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& [key, value] : request["headers"].items()) {
            std::string lower = key;
            std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower == name) return true;
        }
        return false;
    }

    RelaySim sim{{"--rate", "0", "--history", "5", "--quiet"}};
    RecordingServer other;
    TempDir dir;
};

// Another loopback origin gets a GET without the credential, the device id, the
// version or a body; a POST never goes there again (307) or goes as a bare GET (302).
TEST_F(RedirectedCalls, AnotherOriginGetsNoCredentialDeviceIdOrBody) {
    for (const long status : {302L, 307L}) {
        for (const auto& call : calls()) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(status));
            LogCapture log;
            other.clear();
            sim.clear_requests();
            const bool refused = call.posts && status == 307;
            call.run(redirect(call, other.url(), status), [&] {
                return refused ? log.has("endereço recusado pela regra de transporte: " + other.url())
                               : !other.requests().empty();
            });
            EXPECT_FALSE(sim.requests(location("", call.route)).empty());
            const auto arrived = other.requests();
            if (refused) {
                EXPECT_TRUE(arrived.empty()) << arrived.front().dump();
                EXPECT_TRUE(log.has("endereço recusado pela regra de transporte: " + other.url())) << log.text();
            } else {
                ASSERT_FALSE(arrived.empty());
            }
            for (const auto& request : arrived) {
                EXPECT_EQ(request["method"], "GET") << request.dump();
                EXPECT_EQ(request["body"], "") << request.dump();
                for (const char* name : {"Authorization", "X-Device-Id", "X-Ostrel-Version", "Content-Type"}) {
                    EXPECT_FALSE(has_header(request, name)) << name << " " << request.dump();
                }
            }
            sim.clear_faults();
        }
    }
}

// Plain http to another host is refused before anything is requested, whatever the call.
TEST_F(RedirectedCalls, PlainHttpToAnotherHostIsRefused) {
    const std::string elsewhere = "http://192.0.2.1:9";
    for (const auto& call : calls()) {
        SCOPED_TRACE(call.name);
        LogCapture log;
        const std::string refusal = "endereço recusado pela regra de transporte: " + location(elsewhere, call.route);
        const bool streamed = call.route == std::string("/api/stream");
        call.run(redirect(call, elsewhere), [&] { return streamed ? log.has("stream desconectado (refused)") : log.has(refusal); });
        EXPECT_TRUE(streamed ? log.has("stream desconectado (refused)") : log.has(refusal)) << log.text();
        sim.clear_faults();
    }
}

}  // namespace
}  // namespace ostrel::http
