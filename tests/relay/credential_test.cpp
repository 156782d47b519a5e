// No credential ever reaches the diagnostic log or the terminal: sign-in, streaming
// and every failure path run with sentinel credentials, then the outputs are searched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>

#include "support/log_capture.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "relay/stream.h"
#include "support/relay_sim.h"

namespace ostrel::feed {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;  // temporary directory, relay simulator, log capture, waiting

const std::string TOKEN = "tok-SENTINEL-4c1f9e";
const std::string MAGIC = "magic-SENTINEL-77ab02";
const std::string FAKE_JWT = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.jwt-SENTINEL-e81d";

// Sends the process's standard output and error to a file while it lives.
class CapturedOutput {
  public:
    explicit CapturedOutput(const std::string& path) {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(STDOUT_FILENO);
        saved_err_ = ::dup(STDERR_FILENO);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
    }

  private:
    int saved_out_;
    int saved_err_;
};

void run_stream_until(const std::string& url, const std::string& jwt, const std::function<bool(size_t)>& done) {
    StreamOptions o;
    o.read_limit_s = 1;
    o.connect_limit_s = 1;
    o.jitter = [] { return 0.0; };
    o.sleep = [](double) { std::this_thread::sleep_for(10ms); };
    auto events = std::make_shared<std::atomic<size_t>>(0);
    auto statuses = std::make_shared<std::atomic<size_t>>(0);
    auto handle = start(
        url, Credentials{TOKEN, "dev-sentinel", jwt}, [events](FeedEvent) { ++*events; },
        [statuses](StatusMessage) { ++*statuses; }, o);
    EXPECT_TRUE(wait_until([&] { return handle->finished() || done(*statuses); }, 30s));
    handle->stop();
    EXPECT_TRUE(handle->wait_finished(20s));
}

TEST(CredentialSentinel, NeverLogged) {
    TempDir dir;
    LogCapture log;
    std::string terminal = dir.file("terminal.txt");
    std::string jwt;  // the account JWT the relay hands out: a credential too
    {
        CapturedOutput captured(terminal);
        applog::setup_with(dir.file("ostrel.log"), true);  // the terminal writer too
        for (const char* name : {"ostrel.client.feed", "ostrel.client", "root"}) {
            applog::get(name)->set_level(spdlog::level::debug);
        }
        RelaySim sim{{"--rate", "0", "--history", "3", "--token", TOKEN, "--magic", MAGIC}};
        std::string dead = unused_url();

        // Sign-in core: the magic exchange stores a real JWT; then claim and account.
        config::Store store(dir.file("config.json"));
        store.change([](config::Config& c) { c["jwt"] = FAKE_JWT; });
        std::string device = get_or_create_device_id(store);
        jwt = resolve_jwt(store, sim.url(), MAGIC);
        EXPECT_FALSE(jwt.empty());
        EXPECT_EQ(resolve_jwt(store, dead, TOKEN), jwt);
        claim_device(sim.url(), {TOKEN, device, jwt});
        fetch_me(sim.url(), {TOKEN, device, jwt});

        // Every failure path of every request.
        for (const auto& url : {sim.url(), dead}) {
            for (const Json& faults :
                 {Json{{"not_json", {"/auth/magic", "/api/me", "/api/news/{hash}", "/api/search"}}},
                  Json{{"status", {{"/api/claim", 500}, {"/api/me", 401}}}},
                  Json{{"wrong_shape", {"/api/me", "/api/search", "/api/news/{hash}"}}}}) {
                sim.set_faults(faults);
                exchange_magic_for_jwt(url, MAGIC);
                exchange_magic_for_jwt(url, TOKEN);
                claim_device(url, {TOKEN, device, FAKE_JWT});
                fetch_me(url, {TOKEN, device, FAKE_JWT});
                fetch_article(url, "h1", {TOKEN, device, FAKE_JWT});
                report_telemetry(url, "share", "h1", {TOKEN, device, FAKE_JWT});
                search_news(url, "petrobras", {TOKEN, device, FAKE_JWT});
                fetch_version(url);
                fetch_holidays(url);
                fetch_tags(url);
            }
            sim.clear_faults();
        }

        // Streaming: a healthy pass, a refused JWT, errors, silence, broken lines, no relay.
        run_stream_until(sim.url(), jwt, [](size_t statuses) { return statuses >= 2; });
        run_stream_until(sim.url(), FAKE_JWT, [](size_t) { return false; });  // 401 ends it
        sim.set_faults({{"status", {{"/api/stream", 503}}}, {"not_json", {"/api/news"}}});
        run_stream_until(sim.url(), "", [](size_t statuses) { return statuses >= 4; });
        sim.set_faults({{"status", Json::object()}, {"not_json", Json::array()}, {"silence", true}});
        run_stream_until(sim.url(), "", [](size_t statuses) { return statuses >= 3; });
        sim.set_faults({{"silence", false}, {"broken_json", true}});
        run_stream_until(sim.url(), "", [&](size_t statuses) {
            if (statuses >= 2) sim.push_news();
            return statuses >= 2;
        });
        run_stream_until(dead, FAKE_JWT, [](size_t statuses) { return statuses >= 3; });
    }
    std::string logged = log.text() + ostrel::testing::read_file(dir.file("ostrel.log"));
    std::string printed = ostrel::testing::read_file(terminal);
    EXPECT_NE(logged.find("feed conectado"), std::string::npos);  // the log did work
    EXPECT_NE(logged.find("stream desconectado"), std::string::npos);
    for (const std::string& secret : {TOKEN, MAGIC, FAKE_JWT, std::string("SENTINEL"), jwt}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
    }
    applog::setup_with(dir.file("after.log"), false);
}

}  // namespace
}  // namespace ostrel::feed
