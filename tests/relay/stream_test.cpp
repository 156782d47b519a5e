// The stream thread against the simulator: boot, gap loads, reconnection, back-off,
// the read limit, broken lines, the internal-error path and the end on 401.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "net/http.h"
#include "relay/stream.h"
#include "support/log_capture.h"
#include "support/relay_sim.h"
#include "util/version.h"

namespace ostrel::feed {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;

// What the stream thread handed over; shared with the thread, so it outlives the test.
class Recorder {
  public:
    // Each recorder method takes the mutex, because the stream thread writes from its own thread
    // while the test thread reads. The readers return copies, so a test can inspect them without
    // holding the lock.
    void event(FeedEvent e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    void status(StatusMessage s) {
        std::lock_guard lock(mutex_);
        statuses_.push_back(std::move(s));
    }
    void slept(double seconds) {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(seconds);
    }
    std::vector<FeedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Filters the copy that events() takes, so the lock is not held while filtering. Arrival order
    // is kept, so index 0 is the first event of that type.
    std::vector<FeedEvent> events_of(const std::string& type) const {
        std::vector<FeedEvent> out;
        for (auto& e : events()) {
            if (e.type == type) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> status_keys() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> keys;
        for (const auto& s : statuses_) keys.push_back(s.key);
        return keys;
    }
    // Counts over the copy from status_keys(). After one reconnect, for example,
    // "status.connected" counts 2.
    size_t count_status(const std::string& key) const {
        auto keys = status_keys();
        return static_cast<size_t>(std::count(keys.begin(), keys.end(), key));
    }
    // Reads the "s" variable of each "status.reconnecting" message in arrival order, so a growing
    // back-off reads as {2, 4, 8, ...}.
    std::vector<int> reconnect_seconds() const {
        std::lock_guard lock(mutex_);
        std::vector<int> out;
        for (const auto& s : statuses_) {
            if (s.key == "status.reconnecting") out.push_back(s.vars["s"].get<int>());
        }
        return out;
    }
    // Holds the seconds the stream asked the injected sleep for, not the time that actually
    // passed. The real pause is always 20 ms.
    std::vector<double> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    // Mutable so that the const readers can still lock it.
    mutable std::mutex mutex_;
    std::vector<FeedEvent> events_;
    std::vector<StatusMessage> statuses_;
    std::vector<double> sleeps_;
};

class StreamThread : public ::testing::Test {
  protected:
    // Short limits, no jitter, and waits that are recorded and last a few milliseconds.
    StreamOptions fast_options() {
        // A jitter of zero makes every reconnect wait exact. The base wait then shows as the
        // integer 2 in "status.reconnecting" and as 2.0 in sleeps().
        StreamOptions o;
        o.read_limit_s = 2;
        o.connect_limit_s = 3;
        o.load_read_limit_s = 5;
        o.jitter = [] { return 0.0; };
        // The shared_ptr is copied into the lambda, so the recorder lives as long as the options
        // and the thread holding them.
        auto rec = recorder;
        o.sleep = [rec](double seconds) {
            rec->slept(seconds);
            // The pause is 20 ms whatever was requested, so a 60 s back-off costs the test 20 ms.
            // Because of this, back-off tests can run through many attempts.
            std::this_thread::sleep_for(20ms);
        };
        return o;
    }

    // The token and device id given here are the ones later checked in the stream request headers.
    // The jwt is empty unless a test passes one.
    void start_stream(const RelaySim& sim, StreamOptions options, const std::string& jwt = "") {
        auto rec = recorder;
        handle = start(
            sim.url(), Credentials{RelaySim::TOKEN, "dev-1", jwt}, [rec](FeedEvent e) { rec->event(std::move(e)); },
            [rec](StatusMessage s) { rec->status(std::move(s)); }, std::move(options));
    }

    // Stops any started stream and waits up to 20 s for it to end. A thread that does not finish
    // fails the test instead of hanging the run.
    void TearDown() override {
        if (handle) {
            handle->stop();
            EXPECT_TRUE(handle->wait_finished(20s));
        }
    }

    // times = 2 means one full reconnect has completed, because each successful connection reports
    // "status.connected" once.
    bool connected(size_t times = 1) const {
        return wait_until([&] { return recorder->count_status("status.connected") >= times; });
    }

    // Flattens the simulator's request log into strings so that request order can be compared. An
    // /api/news request with since becomes "/api/news?since=<ts>", and one with limit also gets
    // "?limit". Any other path is kept as it is.
    static std::vector<std::string> paths_with_since(const RelaySim& sim) {
        std::vector<std::string> out;
        for (const auto& r : sim.requests()) {
            std::string p = r["path"];
            if (p == "/api/news" && r["query"].contains("since"))
                p += "?since=" + r["query"]["since"].get<std::string>();
            if (p == "/api/news" && r["query"].contains("limit")) p += "?limit";
            out.push_back(p);
        }
        return out;
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<StreamHandle> handle;
    // Collects log lines for the whole test; has() matches a substring of them.
    LogCapture log;
};

// A 401 on the boot load ends the thread before "status.connecting" is sent and before any stream
// request is made. The only trace is a single token_expired event.
TEST_F(StreamThread, BootRefusedGivesOneTokenExpiredAndNoStream) {
    RelaySim sim{{"--rate", "0", "--fault-401-boot"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(handle->wait_finished(20s));
    auto events = recorder->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "token_expired");
    EXPECT_TRUE(recorder->status_keys().empty());
    EXPECT_TRUE(sim.requests("/api/stream").empty());
}

// With five history items, the order expected is five news_boot events, then boot_done at index 5,
// then a gap load since the newest boot ts, then the stream.
TEST_F(StreamThread, BootItemsOldestFirstThenBootDoneThenGapFromTheNewestTs) {
    RelaySim sim{{"--rate", "0", "--history", "5", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    auto boot = recorder->events_of("news_boot");
    ASSERT_EQ(boot.size(), 5u);
    // The ts values are compared as strings, so the oldest-first order relies on them sorting
    // lexically.
    EXPECT_LT(boot.front().data["ts"].get<std::string>(), boot.back().data["ts"].get<std::string>());
    auto events = recorder->events();
    EXPECT_EQ(events[5].type, "boot_done");
    std::string newest = boot.back().data["ts"];
    auto paths = paths_with_since(sim);
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/api/news?limit");
    EXPECT_EQ(paths[1], "/api/news?since=" + newest);
    EXPECT_EQ(paths[2], "/api/stream");
    EXPECT_TRUE(log.has("INFO    | ostrel.client.feed | boot: 5 notícias carregadas"));
    EXPECT_TRUE(log.has("INFO    | ostrel.client.feed | feed conectado (" + sim.url() + ")"));
    EXPECT_EQ(recorder->status_keys(), (std::vector<std::string>{"status.connecting", "status.connected"}));

    // The boot load asks for 50 items. The stream request carries the bearer token, the device id
    // and the client version.
    auto boot_request = sim.requests("/api/news")[0];
    EXPECT_EQ(boot_request["query"]["limit"], "50");
    auto stream_request = sim.requests("/api/stream")[0];
    EXPECT_EQ(stream_request["headers"]["Authorization"], std::string("Bearer ") + RelaySim::TOKEN);
    EXPECT_EQ(stream_request["headers"]["X-Device-Id"], "dev-1");
    EXPECT_EQ(stream_request["headers"]["X-Ostrel-Version"], std::string(version::VERSION));
    // The first connection has no event id yet, so no Last-Event-ID header is sent.
    EXPECT_FALSE(stream_request["headers"].contains("Last-Event-ID"));
}

// With no history there is no newest ts to resume from. boot_done is still sent, and the stream
// opens right after the boot without a since request.
TEST_F(StreamThread, EmptyBootStillGivesBootDoneAndNoGapLoad) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    auto events = recorder->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "boot_done");
    EXPECT_EQ(paths_with_since(sim), (std::vector<std::string>{"/api/news?limit", "/api/stream"}));
}

// The pushed item with an empty ts becomes the newest of three. All three are still handed over
// and boot_done follows, but the boot is logged as failed and no gap load is made.
TEST_F(StreamThread, NewestBootItemWithoutTsIsABootFailure) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    sim.push_news(Json{{"hash", "sem-ts"}, {"ts", ""}});
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    EXPECT_EQ(recorder->events_of("news_boot").size(), 3u);
    EXPECT_EQ(recorder->events_of("boot_done").size(), 1u);
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | boot /api/news falhou — seguindo para o stream"));
    EXPECT_EQ(paths_with_since(sim), (std::vector<std::string>{"/api/news?limit", "/api/stream"}));
}

// A reply body longer than the cap is refused whole; the log says what was dropped.
TEST_F(StreamThread, BootReplyOverTheBodyCapIsABootFailure) {
    // Each headline is a third of MAX_REPLY_BYTES, so three of them plus the JSON around them go
    // over the cap. The whole reply is refused.
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    for (const char* hash : {"a", "b", "c"}) {
        sim.push_news(Json{{"hash", hash}, {"manchete", std::string(http::MAX_REPLY_BYTES / 3, 'x')}});
    }
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    // A refused reply hands over nothing, not even boot_done.
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_TRUE(log.has("boot /api/news falhou"));
    EXPECT_TRUE(log.has("resposta acima de 8388608 bytes descartada"));
}

// A 500 on the boot gives no events and no log line containing "boot".
TEST_F(StreamThread, BootErrorStatusIsIgnoredQuietly) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    sim.set_faults({{"status", {{"/api/news", 500}}}});
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_FALSE(log.has("boot"));
    EXPECT_EQ(sim.requests("/api/news").size(), 1u);  // no last event id: no gap load
}

// An unparsable boot reply is logged as a warning and hands over no events. The stream still
// connects.
TEST_F(StreamThread, BootReplyNotJsonIsLoggedAndTheStreamOpens) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    sim.set_faults({{"not_json", {"/api/news"}}});
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | boot /api/news falhou — seguindo para o stream"));
}

// The fault is set only after the first connection, so the boot succeeds. Closing the streams
// forces a reconnect, and its gap load gets a reply of the wrong shape. The failure is logged at
// DEBUG only, no news is handed over, and the stream opens a second time.
TEST_F(StreamThread, FailedGapLoadIsLoggedAndTheStreamStillOpens) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    sim.set_faults({{"wrong_shape", {"/api/news"}}});
    sim.close_streams();
    ASSERT_TRUE(connected(2));
    EXPECT_TRUE(log.has("DEBUG   | ostrel.client.feed | gap recovery falhou"));
    EXPECT_TRUE(recorder->events_of("news").empty());
}

TEST_F(StreamThread, LiveEventsAndTheLastIdFeedTheNextGapLoad) {
    RelaySim sim{{"--rate", "0", "--history", "3", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    Json live = sim.push_news();
    // A live item arrives as a "news" event carrying the same hash, and without the "corpo" field.
    ASSERT_TRUE(wait_until([&] { return recorder->events_of("news").size() == 1; }));
    EXPECT_EQ(recorder->events_of("news")[0].data["hash"], live["hash"]);
    EXPECT_FALSE(recorder->events_of("news")[0].data.contains("corpo"));

    // The relay fails the stream for a while; meanwhile an item is published.
    sim.set_faults({{"status", {{"/api/stream", 503}}}});
    sim.close_streams();
    // Waiting for two reconnect statuses makes sure the 503 has been met before the missed item is
    // published. Only the next gap load can then deliver that item.
    ASSERT_TRUE(wait_until([&] { return recorder->reconnect_seconds().size() >= 2; }));
    Json missed = sim.push_news();
    sim.clear_faults();
    ASSERT_TRUE(connected(2));
    auto news = recorder->events_of("news");
    ASSERT_GE(news.size(), 2u);
    EXPECT_EQ(news[1].data["hash"], missed["hash"]);
    // Every gap load made after the live item must ask since that item's ts. This shows the live
    // event's id, not the boot's newest ts, is where recovery resumes.
    for (const auto& r : sim.requests("/api/news")) {
        if (r["query"].contains("since") && r["ts"].get<std::string>() > live["ts"].get<std::string>()) {
            EXPECT_EQ(r["query"]["since"], live["ts"]);
        }
    }
    EXPECT_TRUE(log.has("gap recovery: 1 notícias recuperadas"));
}

// A clean close by the relay is not logged as a disconnect. The reconnect waits the base 2 s, both
// in the status message and in the requested sleep.
TEST_F(StreamThread, HealthyStreamClosedByTheRelayReconnectsAfterTheBaseWait) {
    RelaySim sim{{"--rate", "0", "--history", "1", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    sim.close_streams();
    ASSERT_TRUE(connected(2));
    EXPECT_EQ(recorder->reconnect_seconds().front(), 2);
    EXPECT_EQ(recorder->sleeps().front(), 2.0);
    EXPECT_FALSE(log.has("stream desconectado"));
    auto paths = paths_with_since(sim);
    // The inner find locates the first stream request; the outer one searches after it for the
    // second.
    auto second_stream =
        std::find(std::find(paths.begin(), paths.end(), "/api/stream") + 1, paths.end(), "/api/stream");
    ASSERT_NE(second_stream, paths.end());
    // The request just before the second stream is a gap load.
    EXPECT_TRUE((second_stream - 1)->starts_with("/api/news?since="));
}

TEST_F(StreamThread, StreamDroppedAfterAnEventReconnectsAndRecoversTheGap) {
    // --drop-after 1 makes the relay cut the stream after one event, giving exactly one reconnect
    // at 2 s. The /api/news requests are then boot, first gap and second gap, so index 2 resumes
    // from the dropped event's ts.
    RelaySim sim{{"--rate", "0", "--history", "1", "--quiet", "--drop-after", "1"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    Json first = sim.push_news();
    ASSERT_TRUE(connected(2));
    EXPECT_EQ(recorder->reconnect_seconds(), (std::vector<int>{2}));
    auto gaps = sim.requests("/api/news");
    ASSERT_GE(gaps.size(), 3u);
    EXPECT_EQ(gaps[2]["query"]["since"], first["ts"]);  // the id: line before the drop
}

TEST_F(StreamThread, UnavailableStreamGrowsTheBackOffToTheCapAndStaysThere) {
    // Each failed attempt doubles the wait: 2, 4, 8, 16, 32. The next value, 64, is held at the 60
    // s cap, and every later attempt stays at 60.
    RelaySim sim{{"--rate", "0", "--history", "1", "--quiet", "--fault-stream-5xx"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(wait_until([&] { return recorder->reconnect_seconds().size() >= 8; }));
    auto seconds = recorder->reconnect_seconds();
    EXPECT_EQ(std::vector<int>(seconds.begin(), seconds.begin() + 8), (std::vector<int>{2, 4, 8, 16, 32, 60, 60, 60}));
    EXPECT_EQ(recorder->count_status("status.connected"), 0u);
    // A gap load with the same since precedes every attempt.
    auto paths = paths_with_since(sim);
    // The path before the first stream attempt is remembered. Each later attempt must be preceded
    // by the identical gap load, because no event ever arrives to move since forward.
    std::string gap;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (paths[i] != "/api/stream") continue;
        if (gap.empty()) gap = paths[i - 1];
        EXPECT_EQ(paths[i - 1], gap);
    }
    EXPECT_TRUE(gap.starts_with("/api/news?since="));
}

// With the default random source, 60 ± 20% falls in 48..72. An injected factor gives exact values:
// 10 × 1.2 = 12 and 10 × 0.8 = 8.
TEST_F(StreamThread, JitterStaysWithinTwentyPercent) {
    for (int i = 0; i < 1000; ++i) {
        double wait = with_jitter(60);
        EXPECT_GE(wait, 48.0);
        EXPECT_LE(wait, 72.0);
    }
    EXPECT_DOUBLE_EQ(with_jitter(10, [] { return 0.2; }), 12.0);
    EXPECT_DOUBLE_EQ(with_jitter(10, [] { return -0.2; }), 8.0);
}

// With the relay sending nothing, the read limit ends the stream. The log gives "timeout" as the
// reason, and the reconnect waits the base 2 s.
TEST_F(StreamThread, SilentStreamReconnectsAfterTheReadLimit) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet", "--silence"}};
    auto options = fast_options();
    options.read_limit_s = 2;
    start_stream(sim, options);
    ASSERT_TRUE(wait_until([&] { return !recorder->reconnect_seconds().empty(); }, 60s));
    EXPECT_EQ(recorder->reconnect_seconds().front(), 2);
    EXPECT_TRUE(log.has("INFO    | ostrel.client.feed | stream desconectado (timeout) — reconectando em 2s"));
}

// The read limit counts from the last byte: comments of two bytes (":" and LF) far
// inside it hold a quiet stream, and the stream is left once they stop.
TEST_F(StreamThread, TwoByteKeepAlivesHoldAQuietStreamUntilItFallsSilent) {
    // An empty keep-alive text sends two-byte comments every 50 ms against a 1 s read limit.
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet", "--keepalive-ms", "50", "--keepalive-text", ""}};
    auto options = fast_options();
    options.read_limit_s = 1;
    start_stream(sim, options);
    ASSERT_TRUE(connected());
    // The number of keep-alives sent so far, read from the simulator's control endpoint.
    auto keepalives = [&] { return sim.control("GET", "/_control/state")["keepalives"].get<long>(); };
    const long first = keepalives();
    // Four read limits' worth of keep-alives, however long the machine takes to send them.
    ASSERT_TRUE(wait_until([&] { return keepalives() >= first + 80; }, 120s));
    // No reconnect and a single stream request: each keep-alive restarted the read limit. The live
    // item that follows comes over that same connection.
    EXPECT_TRUE(recorder->reconnect_seconds().empty());
    EXPECT_EQ(sim.requests("/api/stream").size(), 1u);
    sim.push_news();
    ASSERT_TRUE(wait_until([&] { return recorder->events_of("news").size() == 1; }));

    // Silence stops the keep-alives, so the read limit runs out. The wait logged is the 2 s base
    // wait, not the 1 s read limit.
    sim.set_faults({{"silence", true}});
    ASSERT_TRUE(wait_until([&] { return !recorder->reconnect_seconds().empty(); }, 60s));
    EXPECT_TRUE(log.has("stream desconectado (timeout) — reconectando em 2s"));
}

// Starting a stream through the slot ends the one running first: never two streams.
TEST_F(StreamThread, TheSlotEndsTheRunningStreamBeforeTheNextOneStarts) {
    // Frequent keep-alives let the relay notice a closed connection soon.
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet", "--keepalive-ms", "100"}};
    // The first stream reports to the fixture's recorder and the second to its own. This keeps
    // which stream delivered what easy to tell apart.
    StreamSlot slot;
    auto rec = recorder;
    auto first = slot.start(
        sim.url(), Credentials{RelaySim::TOKEN, "dev-1", ""}, [rec](FeedEvent e) { rec->event(std::move(e)); },
        [rec](StatusMessage s) { rec->status(std::move(s)); }, fast_options());
    ASSERT_TRUE(connected());
    auto other = std::make_shared<Recorder>();
    handle = slot.start(
        sim.url(), Credentials{RelaySim::TOKEN, "dev-1", ""}, [other](FeedEvent e) { other->event(std::move(e)); },
        [other](StatusMessage s) { other->status(std::move(s)); }, fast_options());
    // By the time the second stream connects, the first has already finished.
    ASSERT_TRUE(wait_until([&] { return other->count_status("status.connected") == 1; }));
    EXPECT_TRUE(first->finished());
    // The relay must see a single subscriber before the item is pushed. The item then reaches only
    // the second stream, and the first stream connected only once.
    ASSERT_TRUE(wait_until([&] { return sim.subscribers() == 1; }));
    Json item = sim.push_news();
    ASSERT_TRUE(wait_until([&] { return other->events_of("news").size() == 1; }));
    EXPECT_TRUE(recorder->events_of("news").empty());
    EXPECT_EQ(recorder->count_status("status.connected"), 1u);
}

// The broken line is dropped without ending the stream. The two valid items on either side still
// arrive in order.
TEST_F(StreamThread, BrokenJsonLineIsSkipped) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet", "--broken-json"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    Json a = sim.push_news();
    Json b = sim.push_news();
    ASSERT_TRUE(wait_until([&] { return recorder->events_of("news").size() == 2; }));
    auto news = recorder->events_of("news");
    EXPECT_EQ(news[0].data["hash"], a["hash"]);
    EXPECT_EQ(news[1].data["hash"], b["hash"]);
    EXPECT_EQ(recorder->events().size(), 3u);  // boot_done and the two items
}

// Event 0 is boot_done. quote and notice are handed over as they are, while a data line with no
// event name arrives as "message". update_ready is never handed over, so four events in all.
TEST_F(StreamThread, EventKindsAreHandedOnButNeverUpdateReady) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    sim.push(Json{{"event", "update_ready"}, {"data", {{"new_path", "/tmp/x"}, {"exe_path", "/tmp/y"}}}});
    sim.push(Json{{"event", "quote"}, {"data", {{"cotacao_t0", 1.5}}}});
    sim.push(Json{{"event", "notice"}, {"data", {{"notices", Json::array()}}}});
    sim.push(Json{{"raw", "data: {\"x\":1}\n\n"}});
    ASSERT_TRUE(wait_until([&] { return recorder->events().size() == 4; }));
    auto events = recorder->events();
    EXPECT_EQ(events[1].type, "quote");
    EXPECT_EQ(events[2].type, "notice");
    EXPECT_EQ(events[3].type, "message");
    EXPECT_TRUE(recorder->events_of("update_ready").empty());
}

// The two boot items come first. A 401 on the stream ends the thread with one token_expired, and
// no further stream request is made.
TEST_F(StreamThread, StreamRefusedEndsTheThreadAfterTokenExpired) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet", "--fault-401-stream"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(handle->wait_finished(20s));
    auto events = recorder->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "token_expired");
    EXPECT_EQ(recorder->events_of("token_expired").size(), 1u);
    EXPECT_EQ(sim.requests("/api/stream").size(), 1u);
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | stream 401 — token/sessão expirado"));
}

// Nothing listens at unused_url, so each attempt fails within the 1 s connect limit. The boot
// failure is logged, the reason is "connection", and no event, not even boot_done, is handed over.
TEST_F(StreamThread, UnreachableRelayRetriesWithoutAGapLoad) {
    auto options = fast_options();
    options.connect_limit_s = 1;
    auto rec = recorder;
    handle = start(
        ostrel::testing::unused_url(), Credentials{"t", "d", ""}, [rec](FeedEvent e) { rec->event(std::move(e)); },
        [rec](StatusMessage s) { rec->status(std::move(s)); }, options);
    ASSERT_TRUE(wait_until([&] { return recorder->reconnect_seconds().size() >= 3; }));
    EXPECT_EQ(recorder->status_keys().front(), "status.connecting");
    EXPECT_TRUE(recorder->events().empty());
    EXPECT_TRUE(log.has("boot /api/news falhou"));
    EXPECT_TRUE(log.has("stream desconectado (connection) — reconectando em 2s"));
}

TEST_F(StreamThread, ACallbackFailureIsAnInternalErrorAndTheLoopGoesOn) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    auto rec = recorder;
    // The flag is shared with the callback, which runs on the stream thread, so it must be atomic.
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    handle = start(
        sim.url(), Credentials{RelaySim::TOKEN, "dev-1", ""},
        [rec, thrown](FeedEvent e) {
            // exchange returns the previous value, so only the first news event throws. That item
            // is never recorded.
            if (e.type == "news" && !thrown->exchange(true)) throw std::runtime_error("fila indisponível");
            rec->event(std::move(e));
        },
        [rec](StatusMessage s) { rec->status(std::move(s)); }, fast_options());
    ASSERT_TRUE(connected());
    sim.push_news();
    // The exception becomes "status.internal_error". The loop then reconnects after the base 2 s
    // wait instead of ending.
    ASSERT_TRUE(wait_until([&] { return recorder->count_status("status.internal_error") == 1; }));
    ASSERT_TRUE(connected(2));
    EXPECT_TRUE(log.has("ERROR   | ostrel.client.feed | erro inesperado no loop do feed — reconectando"));
    EXPECT_EQ(recorder->sleeps().front(), 2.0);
    Json after = sim.push_news();
    ASSERT_TRUE(wait_until([&] {
        auto news = recorder->events_of("news");
        return !news.empty() && news.back().data["hash"] == after["hash"];
    }));
}

// One item reaches a client three ways: live, from a gap load and from another client's boot. The
// test checks it has the same hash each time.
TEST_F(StreamThread, SameItemFromBootGapAndLiveCarriesTheSameHash) {
    RelaySim sim{{"--rate", "0", "--history", "2", "--quiet"}};
    start_stream(sim, fast_options());
    ASSERT_TRUE(connected());
    std::string newest_boot = recorder->events_of("news_boot").back().data["ts"];
    // Live, with an id older than the item: the next gap load returns it again.
    Json item = sim.push(Json{{"event", "news"}, {"id", newest_boot}})["data"];
    ASSERT_TRUE(wait_until([&] { return recorder->events_of("news").size() == 1; }));
    sim.close_streams();
    ASSERT_TRUE(wait_until([&] { return recorder->events_of("news").size() == 2; }));
    // A later client boots with it.
    auto other = std::make_shared<Recorder>();
    // A second device booting later sees the item as its newest boot entry. It is stopped before
    // the hashes are compared.
    auto second = start(
        sim.url(), Credentials{RelaySim::TOKEN, "dev-2", ""}, [other](FeedEvent e) { other->event(std::move(e)); },
        [other](StatusMessage s) { other->status(std::move(s)); }, fast_options());
    ASSERT_TRUE(wait_until([&] { return !other->events_of("boot_done").empty(); }));
    second->stop();
    EXPECT_TRUE(second->wait_finished(20s));
    auto news = recorder->events_of("news");
    EXPECT_EQ(news[0].data["hash"], item["hash"]);
    EXPECT_EQ(news[1].data["hash"], item["hash"]);
    EXPECT_EQ(other->events_of("news_boot").back().data["hash"], item["hash"]);
}

}  // namespace
}  // namespace ostrel::feed
