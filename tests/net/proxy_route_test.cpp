// Requests through a real proxy: tinyproxy on loopback in front of the simulator on
// another loopback port. The stream, a search and an article through the configured
// proxy; a proxy whose idle limit keeps cutting a quiet stream; the configuration over
// the environment; a proxy that asks for credentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "net/http.h"
#include "net/proxy_state.h"
#include "relay/relay_api.h"
#include "relay/stream.h"
#include "support/log_capture.h"
#include "support/relay_sim.h"
#include "support/tinyproxy.h"

namespace ostrel::feed {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;

const std::string DEVICE = "dev-proxy";
const char* const NO_TINYPROXY =
    "tinyproxy is not installed (scripts/install-deps.sh installs it): proxy tests skipped";

// What the stream thread handed over; shared with the thread, so it outlives the test.
struct Seen {
    std::mutex mutex;
    std::vector<FeedEvent> events;
    std::vector<StatusMessage> statuses;

    size_t count_status(const std::string& key) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(
            std::count_if(statuses.begin(), statuses.end(), [&](const auto& s) { return s.key == key; }));
    }
    size_t count_news(const std::string& hash) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
            return e.type == events::NEWS.name && e.data.value("hash", "") == hash;
        }));
    }
};

// The stream thread's back-off waits, held until the test lets each one go (or a minute).
class Gate {
  public:
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [this] { return permits_ > 0; });
        if (permits_ > 0) --permits_;
    }
    void allow() {
        std::lock_guard lock(mutex_);
        ++permits_;
        changed_.notify_all();
    }
    // Every wait from now on passes at once (the test is ending).
    void open() {
        std::lock_guard lock(mutex_);
        permits_ = 1 << 20;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
};


class ThroughProxy : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Tinyproxy::binary()) GTEST_SKIP() << NO_TINYPROXY;
        saved_ = *proxy::in_force();
        restore_ = true;
        // None of the developer's own proxy settings reach these tests.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            env.unset(name);
        }
    }
    void TearDown() override {
        gate->open();
        if (handle) {
            handle->stop();
            EXPECT_TRUE(handle->wait_finished(30s));
        }
        if (restore_) proxy::set_in_force(saved_);
    }

    // The proxy chosen as start-up chooses it, from this value of the `proxy` key.
    static void configure(const Json& key) { proxy::start(key); }

    // Back-off waits of 20 ms, or held by the gate until the test lets each one go.
    StreamOptions options(bool gated = false) {
        StreamOptions o;
        o.jitter = [] { return 0.0; };
        o.sleep = [gate = gated ? gate : nullptr](double) {
            if (gate) {
                gate->pass();
            } else {
                std::this_thread::sleep_for(20ms);
            }
        };
        return o;
    }

    void start_stream(const RelaySim& sim, StreamOptions o) {
        auto s = seen;
        handle = start(
            sim.url(), Credentials{RelaySim::TOKEN, DEVICE, ""},
            [s](FeedEvent e) {
                std::lock_guard lock(s->mutex);
                s->events.push_back(std::move(e));
            },
            [s](StatusMessage m) {
                std::lock_guard lock(s->mutex);
                s->statuses.push_back(std::move(m));
            },
            std::move(o));
    }

    bool connected(size_t times) {
        return wait_until([&] { return seen->count_status("status.connected") >= times; }, 60s);
    }

    static bool via_proxy(const Json& request) {
        for (const auto& [name, value] : request["headers"].items()) {
            if (ascii_lower_copy(name) == "via" && value.get<std::string>().find("tinyproxy") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static std::string ascii_lower_copy(std::string text) {
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    ScopedEnv env;
    LogCapture log;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::shared_ptr<StreamHandle> handle;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  private:
    proxy::Choice saved_;
    bool restore_ = false;
};

TEST_F(ThroughProxy, StreamSearchAndArticleGoThroughTheConfiguredProxy) {
    RelaySim sim{{"--rate", "0", "--history", "5", "--quiet"}};
    Tinyproxy tinyproxy({});
    configure(tinyproxy.url());  // loopback, yet through the configured proxy
    EXPECT_TRUE(log.has("proxy: " + tinyproxy.url() + " (configuração)"));

    start_stream(sim, options());
    ASSERT_TRUE(connected(1));
    Json item = sim.push_news(Json{{"manchete", "Proxyteste anuncia resultado"}, {"corpo", "Texto pelo proxy."}});
    ASSERT_TRUE(wait_until([&] { return seen->count_news(item["hash"]) == 1; }));

    const Credentials creds{RelaySim::TOKEN, DEVICE, ""};
    auto found = search_news(sim.url(), "proxyteste", creds);
    ASSERT_TRUE(found);
    ASSERT_EQ((*found)["items"].size(), 1u);
    EXPECT_EQ((*found)["items"][0]["hash"], item["hash"]);
    EXPECT_EQ(fetch_article(sim.url(), item["hash"], creds), "Texto pelo proxy.");

    // The proxy saw every request, and the relay got each one from the proxy.
    const std::string relay = sim.url();
    ASSERT_TRUE(wait_until([&] { return tinyproxy.requests_with("GET " + relay + "/api/news/") >= 1; }));
    EXPECT_EQ(tinyproxy.requests_with("GET " + relay + "/api/news?limit=50"), 1u);
    EXPECT_EQ(tinyproxy.requests_with("GET " + relay + "/api/stream"), 1u);
    EXPECT_EQ(tinyproxy.requests_with("GET " + relay + "/api/search?q=proxyteste"), 1u);
    EXPECT_EQ(tinyproxy.requests_with("GET " + relay + "/api/news/" + item["hash"].get<std::string>()), 1u);
    for (const char* path : {"/api/stream", "/api/search", "/api/news"}) {
        SCOPED_TRACE(path);
        auto requests = sim.requests(path);
        ASSERT_FALSE(requests.empty());
        for (const auto& r : requests) EXPECT_TRUE(via_proxy(r));
    }
    EXPECT_TRUE(via_proxy(sim.requests("/api/news/" + item["hash"].get<std::string>()).at(0)));
}

// A proxy that ends idle connections after 5 s, a relay that stays quiet: the client
// reconnects after every cut, the gap loads bring what was published meanwhile, and
// every item reaches the feed once, however many gap loads return it.
TEST_F(ThroughProxy, AnIdleLimitCutsAQuietStreamAndNoItemIsLostOrRepeated) {
    RelaySim sim{{"--rate", "0", "--history", "3", "--quiet", "--keepalive-ms", "300000"}};
    Tinyproxy tinyproxy({.idle_limit_s = 5, .user = "", .password = ""});
    configure(tinyproxy.url());
    start_stream(sim, options(true));  // the client's own read limit (30 s) is not what ends these streams

    std::vector<std::string> sent;
    ASSERT_TRUE(connected(1));
    Json live = sim.push_news();  // on the open stream: its id becomes the last event id
    sent.push_back(live["hash"]);
    ASSERT_TRUE(wait_until([&] { return seen->count_news(live["hash"]) == 1; }));
    // Each round: the proxy cuts the quiet stream; while the client waits to reconnect,
    // the relay publishes; the gap load of the next pass brings it.
    constexpr size_t ROUNDS = 4;
    for (size_t round = 1; round <= ROUNDS; ++round) {
        SCOPED_TRACE("cut " + std::to_string(round));
        ASSERT_TRUE(wait_until([&] { return seen->count_status("status.reconnecting") >= round; }, 90s));
        sent.push_back(sim.push_news()["hash"]);
        gate->allow();
        ASSERT_TRUE(connected(round + 1));
    }
    for (const auto& hash : sent) {
        SCOPED_TRACE(hash);
        ASSERT_TRUE(wait_until([&] { return seen->count_news(hash) >= 1; }));
    }
    // The next cut and gap load: still nothing twice.
    ASSERT_TRUE(wait_until([&] { return seen->count_status("status.reconnecting") > ROUNDS; }, 90s));
    gate->allow();
    ASSERT_TRUE(connected(ROUNDS + 2));
    for (const auto& hash : sent) EXPECT_EQ(seen->count_news(hash), 1u) << hash;
    EXPECT_EQ(seen->count_status("status.internal_error"), 0u);
    EXPECT_GE(tinyproxy.requests_with("GET " + sim.url() + "/api/stream"), ROUNDS + 2);
    // The gap loads kept asking from the last id the stream gave.
    size_t gaps = 0;
    for (const auto& r : sim.requests("/api/news")) {
        if (!r["query"].contains("since")) continue;
        if (r["ts"].get<std::string>() > live["ts"].get<std::string>()) {
            EXPECT_EQ(r["query"]["since"], live["ts"]);
            ++gaps;
        }
    }
    EXPECT_GE(gaps, ROUNDS);
    // Said once, not at every reconnection.
    const std::string text = log.text();
    size_t said = 0;
    for (size_t at = text.find("esta mensagem não se repete"); at != std::string::npos;
         at = text.find("esta mensagem não se repete", at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1u);
}

// The key of the configuration over the environment, "none" for a direct connection, and
// loopback past a proxy of the environment. "relay.invalid" never resolves: only a proxy
// can take a request for it, so the proxy's log shows whether the request went there.
TEST_F(ThroughProxy, TheConfigurationKeyOverridesTheEnvironmentAndLoopbackBypassesOnlyTheSystemProxy) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    Tinyproxy tinyproxy({});
    const std::string elsewhere = "http://relay.invalid:8765/api/version";
    auto get = [](const std::string& url) {
        http::Request r;
        r.url = url;
        r.connect_limit_s = 5;
        r.read_limit_s = 10;
        try {
            return http::perform(r).status;
        } catch (const http::NetworkError&) {
            return 0L;  // no reply: the request went direct to a name that does not resolve
        }
    };
    auto through_proxy = [&](const std::string& url) {
        const size_t before = tinyproxy.requests_with(url);
        const long status = get(url);
        return status != 0 && wait_until([&] { return tinyproxy.requests_with(url) > before; });
    };
    auto relay_saw_proxy = [&] {
        sim.clear_requests();
        get(sim.url() + "/api/version");
        auto requests = sim.requests("/api/version");
        return !requests.empty() && via_proxy(requests.back());
    };

    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        Json key;
        bool elsewhere_via_proxy;
        bool loopback_via_proxy;
    } cases[] = {
        {"environment proxy", {{"http_proxy", tinyproxy.url()}}, nullptr, true, false},
        {"environment proxy, name in no_proxy",
         {{"http_proxy", tinyproxy.url()}, {"no_proxy", "relay.invalid"}},
         nullptr,
         false,
         false},
        {"configured proxy over a dead environment one",
         {{"http_proxy", unused_url()}, {"no_proxy", "*"}},
         tinyproxy.url(),
         true,
         true},
        {"\"none\" over an environment proxy", {{"http_proxy", tinyproxy.url()}}, "none", false, false},
        {"nothing anywhere", {}, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv vars;
        for (const auto& [name, value] : c.vars) vars.set(name.c_str(), value);
        configure(c.key);
        EXPECT_EQ(through_proxy(elsewhere), c.elsewhere_via_proxy);
        EXPECT_EQ(relay_saw_proxy(), c.loopback_via_proxy);
    }
    EXPECT_TRUE(log.has("(variáveis de ambiente); direto para loopback, relay.invalid"));
    EXPECT_TRUE(log.has("proxy: nenhum (\"none\" na configuração) — conexão direta"));
}

// A proxy that wants credentials: its 407 is said as such, in the status and the log, and
// the stream keeps trying with the usual back-off; with the credentials in the address
// the stream opens, and the password never reaches the log.
TEST_F(ThroughProxy, AProxyAskingForCredentialsIsReportedAsSuch) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    Tinyproxy tinyproxy({.user = "trader", .password = "s3cr3t-pw"});
    configure(tinyproxy.url());

    http::Request request;
    request.url = sim.url() + "/api/version";
    try {
        http::perform(request);
        ADD_FAILURE() << "a 407 went through as a reply";
    } catch (const http::NetworkError& error) {
        EXPECT_EQ(error.kind(), http::PROXY_AUTH);
        EXPECT_STREQ(error.what(), "proxy requires authentication");
    }
    // An https address: the proxy refuses the tunnel (CONNECT) itself.
    request.url = "https://relay.invalid/api/version";
    try {
        http::perform(request);
        ADD_FAILURE() << "a refused tunnel went through";
    } catch (const http::NetworkError& error) {
        EXPECT_EQ(error.kind(), http::PROXY_AUTH);
    }
    EXPECT_EQ(tinyproxy.requests_with("CONNECT relay.invalid:443"), 1u);
    EXPECT_FALSE(search_news(sim.url(), "x", {RelaySim::TOKEN, DEVICE, ""}));
    EXPECT_TRUE(log.has("search_news falhou (rede)"));

    start_stream(sim, options());
    ASSERT_TRUE(wait_until([&] { return seen->count_status("status.proxy_auth") >= 3; }, 60s));
    EXPECT_EQ(seen->count_status("status.connected"), 0u);
    EXPECT_EQ(seen->count_status("status.reconnecting"), 0u);
    {
        std::lock_guard lock(seen->mutex);
        std::vector<int> waits;
        for (const auto& s : seen->statuses) {
            if (s.key == "status.proxy_auth") waits.push_back(s.vars["s"].get<int>());
        }
        EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 3), (std::vector<int>{2, 4, 8}));
    }
    EXPECT_TRUE(sim.requests("/api/stream").empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("WARNING | ostrel.client.feed | proxy requires authentication (HTTP 407) — reconectando em 2s"),
              std::string::npos);
    EXPECT_EQ(text.find("reconectando em 4s"), std::string::npos);  // once, not at every attempt
    EXPECT_EQ(text.find("stream desconectado"), std::string::npos);
    handle->stop();
    ASSERT_TRUE(handle->wait_finished(30s));
    handle.reset();

    const std::string with_credentials = "http://trader:s3cr3t-pw@127.0.0.1:" + std::to_string(tinyproxy.port());
    configure(with_credentials);
    seen = std::make_shared<Seen>();
    start_stream(sim, options());
    ASSERT_TRUE(connected(1));
    EXPECT_TRUE(via_proxy(sim.requests("/api/stream").at(0)));
    EXPECT_TRUE(log.has("proxy: " + tinyproxy.url() + " (configuração)"));
    EXPECT_EQ(log.text().find("s3cr3t-pw"), std::string::npos);
}

}  // namespace
}  // namespace ostrel::feed
