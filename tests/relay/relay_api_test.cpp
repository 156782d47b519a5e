// The relay requests against the simulator on loopback: results, statuses, failures
// and the headers each row sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "i18n/i18n.h"
#include "support/log_capture.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "support/relay_sim.h"
#include "util/version.h"

namespace ostrel::feed {
namespace {

using namespace ostrel::testing;

// TOKEN is the credential the simulator accepts; the cases below get 401-driven results by sending
// "wrong" or an empty value instead.
const std::string TOKEN = RelaySim::TOKEN;
const std::string DEVICE = "0b1c2d3e-4f50-4a61-8b72-9c8d7e6f5a4b";

// Each test gets its own simulator and log capture; the language is set to "pt" on both ends
// because FetchArticle switches it, and the Portuguese log lines checked below depend on it.
class RelayApi : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_language("pt"); }
    void TearDown() override { i18n::set_language("pt"); }

    // Gives the newest recorded request on that path, or a null Json when the simulator saw none.
    Json last_request(const std::string& path) const {
        auto list = sim.requests(path);
        return list.empty() ? Json() : list.back();
    }

    // Rate 0 and a 20-item history give a quiet feed with some stored news, so only the requests a
    // test makes show up in sim.requests.
    RelaySim sim{{"--rate", "0", "--history", "20", "--quiet"}};
    LogCapture log;
};

// The JWT wins whenever it is non-empty, and the token is the fallback; with both empty the
// credential is empty rather than a failure.
TEST(Credential, PrefersTheJwtThenTheToken) {
    EXPECT_EQ(feed_credential("j", "t"), "j");
    EXPECT_EQ(feed_credential("", "t"), "t");
    EXPECT_EQ(feed_credential("", ""), "");
}

// Every trailing slash of the base is cut before "/s/" is added, so "//" and no slash give the
// same link.
TEST(ShareUrl, DropsTrailingSlashesOfTheBase) {
    EXPECT_EQ(share_url("https://relay.example//", "ab12"), "https://relay.example/s/ab12");
    EXPECT_EQ(share_url("https://relay.example", "ab12"), "https://relay.example/s/ab12");
}

// Only unreserved characters stay as they are: "é" is two UTF-8 bytes and becomes two escapes,
// while "~" is kept; with_query joins the pairs with "&" in the order given.
TEST(UrlEncode, EncodesEverythingButUnreserved) {
    EXPECT_EQ(http::url_encode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    EXPECT_EQ(http::with_query("http://h/p", {{"q", "x y"}, {"limit", "200"}}), "http://h/p?q=x%20y&limit=200");
}

// A one-shot loopback listener that keeps the exact bytes of one request and answers
// 200 with `{}`: the headers as they go over the wire.
class WireCapture {
  public:
    // The zeroed port lets the kernel pick a free one, which getsockname reads back into url_;
    // serving starts on its own thread at once, so a request may follow the constructor.
    WireCapture() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before close so the serving thread is done with the socket when it is closed.
    ~WireCapture() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    const std::string& url() const { return url_; }
    // Joining here waits until one request's headers have arrived and the reply has gone out, so
    // raw_ is no longer written when it is returned.
    std::string request() {
        if (thread_.joinable()) thread_.join();
        return raw_;
    }

  private:
    // Reads only until the blank line that ends the headers, so raw_ holds the headers plus
    // whatever body bytes came in the same reads; one connection is served, then the thread ends.
    void serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        char buffer[4096];
        while (raw_.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            raw_.append(buffer, static_cast<size_t>(n));
        }
        // Content-Length 2 is the size of the "{}" body; sizeof minus one keeps the terminating
        // NUL off the wire.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        ::send(c, reply, sizeof reply - 1, 0);
        ::close(c);
    }
    int fd_;
    std::string url_;
    std::string raw_;
    std::thread thread_;
};

// Empty credentials still send every header: the Bearer value and X-Device-Id go out empty, and
// the bare 200 reply with "{}" counts as "ok".
TEST(Wire, ClaimSendsAnEmptyDeviceIdAndABareBearer) {
    WireCapture wire;
    EXPECT_EQ(claim_device(wire.url(), {"", "", ""}), "ok");
    std::string raw = wire.request();
    EXPECT_TRUE(raw.starts_with("POST /api/claim HTTP/1.1\r\n")) << raw;
    EXPECT_NE(raw.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nX-Device-Id:\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nX-Ostrel-Version: " + std::string(version::VERSION) + "\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << raw;
}

// Values with CR or LF inside must not open a header line of their own on the wire; only the
// absence of the injected names at a line start is checked, not how the values are changed.
TEST(Wire, HeaderValuesCannotAddLines) {
    WireCapture wire;
    fetch_me(wire.url(), {"tok\r\nX-Evil: 1", "dev\nX-Other: 2", ""});
    std::string raw = wire.request();
    EXPECT_EQ(raw.find("\r\nX-Evil"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\r\nX-Other"), std::string::npos) << raw;
}

// A JWT has three dot-separated parts, hence two dots; the exchange sends only Content-Type, with
// no auth, device or version header.
TEST_F(RelayApi, MagicExchange) {
    std::string jwt = exchange_magic_for_jwt(sim.url(), RelaySim::MAGIC);
    EXPECT_EQ(std::count(jwt.begin(), jwt.end(), '.'), 2);
    EXPECT_FALSE(jwt_expired(jwt));
    Json sent = last_request("/auth/magic");
    EXPECT_EQ(parse_json(sent["body"].get<std::string>()), (Json{{"token", RelaySim::MAGIC}}));
    EXPECT_EQ(sent["headers"]["Content-Type"], "application/json");
    for (const char* absent : {"Authorization", "X-Device-Id", "X-Ostrel-Version"}) {
        EXPECT_FALSE(sent["headers"].contains(absent)) << absent;
    }
    EXPECT_EQ(exchange_magic_for_jwt(sim.url(), TOKEN), "");  // refused with 400, no log line
    // Refusal and an empty reply both give "" without any log line; only a reply that is not JSON
    // logs at DEBUG.
    sim.set_faults({{"empty_reply", {"/auth/magic"}}});
    EXPECT_EQ(exchange_magic_for_jwt(sim.url(), RelaySim::MAGIC), "");
    EXPECT_FALSE(log.has("troca magic"));
    // empty_reply is given an empty route list so that only not_json acts on /auth/magic in the
    // next call.
    sim.set_faults({{"empty_reply", Json::array()}, {"not_json", {"/auth/magic"}}});
    EXPECT_EQ(exchange_magic_for_jwt(sim.url(), RelaySim::MAGIC), "");
    EXPECT_TRUE(log.has("DEBUG   | ostrel.client.feed | troca magic→jwt falhou (token legado ou rede offline)"));
    EXPECT_EQ(exchange_magic_for_jwt(unused_url(), RelaySim::MAGIC), "");
}

struct ClaimCase {
    // With 0 the status fault map is emptied, so a status forced by an earlier row does not carry
    // over.
    int status;  // forced status; 0: the simulator decides
    std::string credential;
    const char* result;
};

TEST_F(RelayApi, ClaimStatuses) {
    // Only the simulator's own 200 gives "ok": 409 maps to "conflict", the 401 for a wrong
    // credential to "expired", and 201, 204 and 500 to "error", all without a log line.
    for (const auto& c : std::vector<ClaimCase>{{0, TOKEN, "ok"},
                                                {0, "wrong", "expired"},
                                                {409, TOKEN, "conflict"},
                                                {201, TOKEN, "error"},
                                                {204, TOKEN, "error"},
                                                {500, TOKEN, "error"}}) {
        sim.set_faults({{"status", c.status == 0 ? Json::object() : Json{{"/api/claim", c.status}}}});
        EXPECT_EQ(claim_device(sim.url(), {c.credential, DEVICE, ""}), c.result) << c.status;
    }
    EXPECT_FALSE(log.has("claim_device"));
    EXPECT_EQ(claim_device(unused_url(), {TOKEN, DEVICE, ""}), "error");
    // Only a network failure logs, at WARNING, and it also gives "error".
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | claim_device falhou (rede)"));
}

// The token is bound to the first device it claims, so a second device gets "conflict", yet the
// refused request still carried that device in its header and in its body.
TEST_F(RelayApi, ClaimBindsTheFirstDeviceAndSendsTheDeviceAlways) {
    sim.clear_faults();
    EXPECT_EQ(claim_device(sim.url(), {TOKEN, DEVICE, ""}), "ok");
    EXPECT_EQ(claim_device(sim.url(), {TOKEN, "another-device", ""}), "conflict");
    Json sent = last_request("/api/claim");
    EXPECT_EQ(sent["headers"]["X-Device-Id"], "another-device");
    EXPECT_EQ(sent["headers"]["X-Ostrel-Version"], std::string(version::VERSION));
    EXPECT_EQ(sent["headers"]["Authorization"], "Bearer " + TOKEN);
    EXPECT_EQ(parse_json(sent["body"].get<std::string>()), (Json{{"device_id", "another-device"}}));
    // Unlike the empty-credential claim on the wire, this reaches the simulator, which refuses an
    // empty device.
    EXPECT_EQ(claim_device(sim.url(), {TOKEN, "", ""}), "error");  // the relay wants a device
}

// With a JWT present, Authorization carries the JWT instead of the token, as feed_credential ranks
// them.
TEST_F(RelayApi, ClaimWithJwtSendsTheJwt) {
    std::string jwt = exchange_magic_for_jwt(sim.url(), RelaySim::MAGIC);
    EXPECT_EQ(claim_device(sim.url(), {TOKEN, DEVICE, jwt}), "ok");
    EXPECT_EQ(last_request("/api/claim")["headers"]["Authorization"], "Bearer " + jwt);
}

// The first fetch is one request; the fault below answers 401 to any request with a device id.
TEST_F(RelayApi, FetchMe) {
    auto me = fetch_me(sim.url(), {TOKEN, DEVICE, ""});
    ASSERT_TRUE(me);
    EXPECT_EQ((*me)["name"], "Mesa Demo");
    EXPECT_EQ(sim.requests("/api/me").size(), 1u);

    sim.clear_requests();
    // After a 401 sent with a device, fetch_me tries once more with no X-Device-Id or
    // X-Ostrel-Version but the same Bearer, and that second reply is used.
    sim.set_faults({{"me_401_with_device", true}});
    me = fetch_me(sim.url(), {TOKEN, DEVICE, ""});
    ASSERT_TRUE(me);
    auto sent = sim.requests("/api/me");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["headers"]["X-Device-Id"], DEVICE);
    EXPECT_EQ(sent[0]["headers"]["X-Ostrel-Version"], std::string(version::VERSION));
    EXPECT_FALSE(sent[1]["headers"].contains("X-Device-Id"));
    EXPECT_FALSE(sent[1]["headers"].contains("X-Ostrel-Version"));
    EXPECT_EQ(sent[1]["headers"]["Authorization"], "Bearer " + TOKEN);

    sim.clear_requests();
    // Without a device there is nothing to drop, so a 401 ends the call after one request.
    EXPECT_FALSE(fetch_me(sim.url(), {"wrong", "", ""}));  // 401 without a device: no second try
    EXPECT_EQ(sim.requests("/api/me").size(), 1u);
    EXPECT_FALSE(sim.requests("/api/me")[0]["headers"].contains("X-Device-Id"));

    sim.set_faults({{"not_json", {"/api/me"}}});
    EXPECT_FALSE(fetch_me(sim.url(), {TOKEN, DEVICE, ""}));
    EXPECT_TRUE(log.has("DEBUG   | ostrel.client.feed | fetch_me falhou"));
    EXPECT_FALSE(fetch_me(unused_url(), {TOKEN, DEVICE, ""}));
}

// The body follows the language: "en" reads corpo_en, while "es" falls back to corpo because
// corpo_es holds only blanks.
TEST_F(RelayApi, FetchArticle) {
    Json item = sim.push_news(Json{{"hash", "art-1"},
                                   {"manchete", "Teste"},
                                   {"corpo", "Texto completo."},
                                   {"corpo_en", "Full text."},
                                   {"corpo_es", "   "}});
    EXPECT_EQ(fetch_article(sim.url(), "art-1", {TOKEN, DEVICE, ""}), "Texto completo.");
    i18n::set_language("en");
    EXPECT_EQ(fetch_article(sim.url(), "art-1", {TOKEN, DEVICE, ""}), "Full text.");
    i18n::set_language("es");
    EXPECT_EQ(fetch_article(sim.url(), "art-1", {TOKEN, DEVICE, ""}), "Texto completo.");
    i18n::set_language("pt");

    sim.push_news(Json{{"hash", "no-text"}, {"manchete", "Sem corpo"}});
    // An item with no body gives "" while a 404 gives nullopt, so callers can tell an empty
    // article from a missing one.
    EXPECT_EQ(fetch_article(sim.url(), "no-text", {TOKEN, "", ""}), "");
    // An empty device id leaves the header out altogether, unlike the claim, which sends it empty.
    EXPECT_FALSE(last_request("/api/news/no-text")["headers"].contains("X-Device-Id"));
    sim.set_faults({{"empty_reply", {"/api/news/{hash}"}}});
    EXPECT_EQ(fetch_article(sim.url(), "art-1", {TOKEN, DEVICE, ""}), "");
    sim.clear_faults();
    EXPECT_EQ(fetch_article(sim.url(), "missing", {TOKEN, DEVICE, ""}), std::nullopt);  // 404
    EXPECT_FALSE(log.has("fetch_article"));

    sim.clear_requests();
    // An empty hash or an empty base gives nullopt before any request is made.
    EXPECT_EQ(fetch_article(sim.url(), "", {TOKEN, DEVICE, ""}), std::nullopt);
    EXPECT_EQ(fetch_article("", "art-1", {TOKEN, DEVICE, ""}), std::nullopt);
    EXPECT_TRUE(sim.requests().empty());

    sim.set_faults({{"not_json", {"/api/news/{hash}"}}});
    EXPECT_EQ(fetch_article(sim.url(), "art-1", {TOKEN, DEVICE, ""}), std::nullopt);
    // A reply that is not JSON is the one article failure that logs, and at WARNING.
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | fetch_article falhou (rede)"));
}

// The "/" and "?" in the hash have to be percent-encoded, or the simulator would route to another
// path or read a query, and "ok" would not come back.
TEST_F(RelayApi, ArticleHashStaysOnePathSegment) {
    sim.push_news(Json{{"hash", "a/b?c"}, {"corpo", "ok"}});
    EXPECT_EQ(fetch_article(sim.url(), "a/b?c", {TOKEN, DEVICE, ""}), "ok");
}

// Telemetry is one POST with event and detail in a JSON body.
TEST_F(RelayApi, Telemetry) {
    report_telemetry(sim.url(), "share", "h1", {TOKEN, DEVICE, ""});
    Json sent = last_request("/api/telemetry");
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(parse_json(sent["body"].get<std::string>()), (Json{{"event", "share"}, {"detail", "h1"}}));
    EXPECT_EQ(sent["headers"]["X-Device-Id"], DEVICE);

    sim.clear_requests();
    // An empty token, event or base sends nothing at all.
    report_telemetry(sim.url(), "share", "h1", {"", DEVICE, ""});
    report_telemetry(sim.url(), "", "h1", {TOKEN, DEVICE, ""});
    report_telemetry("", "share", "h1", {TOKEN, DEVICE, ""});
    EXPECT_TRUE(sim.requests().empty());

    // A network failure is only logged at DEBUG; the call returns nothing, so there is no failure
    // to see.
    report_telemetry(unused_url(), "share", "h1", {TOKEN, DEVICE, ""});
    EXPECT_TRUE(log.has("DEBUG   | ostrel.client.feed | report_telemetry falhou (best-effort)"));
}

// The query goes out and comes back unchanged despite "&" and the quotes, and without a limit the
// request asks for 200; a query naming no period gets "últimas 24h".
TEST_F(RelayApi, Search) {
    sim.push_news(Json{{"manchete", "Petrobras anuncia dividendos"}, {"ativos", "PETR4"}});
    auto reply = search_news(sim.url(), "petrobras & \"anuncia\"", {TOKEN, DEVICE, ""});
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["items"].is_array());
    EXPECT_EQ((*reply)["query"], "petrobras & \"anuncia\"");
    EXPECT_EQ((*reply)["period"], "últimas 24h");
    Json sent = last_request("/api/search");
    EXPECT_EQ(sent["query"]["q"], "petrobras & \"anuncia\"");
    EXPECT_EQ(sent["query"]["limit"], "200");

    reply = search_news(sim.url(), "ativo:PETR4", {TOKEN, DEVICE, ""}, 5);
    ASSERT_TRUE(reply);
    EXPECT_GE((*reply)["count"].get<int>(), 1);

    EXPECT_FALSE(search_news("", "x", {TOKEN, DEVICE, ""}));
    // A 500 gives no reply and no log line, while a reply of the wrong shape logs at WARNING.
    sim.set_faults({{"status", {{"/api/search", 500}}}});
    EXPECT_FALSE(search_news(sim.url(), "x", {TOKEN, DEVICE, ""}));
    EXPECT_FALSE(log.has("search_news"));
    sim.set_faults({{"status", Json::object()}, {"wrong_shape", {"/api/search"}}});
    EXPECT_FALSE(search_news(sim.url(), "x", {TOKEN, DEVICE, ""}));
    EXPECT_TRUE(log.has("WARNING | ostrel.client.feed | search_news falhou (rede)"));
}

// A relay that sends more results than were asked for: only the first ones asked reach
// the caller (the results window draws what it gets).
TEST_F(RelayApi, SearchKeepsNoMoreResultsThanAsked) {
    // Eight matching items are pushed, and the fault makes the simulator ignore the limit it is
    // sent.
    for (int i = 0; i < 8; ++i) sim.push_news(Json{{"manchete", "Vale embarca lote " + std::to_string(i)}});
    sim.set_faults({{"search_past_limit", true}});
    const auto all = search_news(sim.url(), "vale embarca", {TOKEN, DEVICE, ""}, 200);
    ASSERT_TRUE(all);
    // Asking for 200 first shows that more than three come back with the fault on, so the three
    // below come from the client's own cut.
    ASSERT_GT((*all)["items"].size(), 3u);
    const auto three = search_news(sim.url(), "vale embarca", {TOKEN, DEVICE, ""}, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(last_request("/api/search")["query"]["limit"], "3");
    ASSERT_EQ((*three)["items"].size(), 3u);
    for (const Json& item : (*three)["items"]) {
        EXPECT_EQ(item.value("manchete", "").rfind("Vale embarca lote ", 0), 0u) << item.dump();
    }
}

// route is the path checked in the recorded requests, fetch takes only the base, failure_line is
// the DEBUG text for a reply of the wrong shape, and member is a key a good reply must hold.
struct PublicRow {
    const char* route;
    std::optional<Json> (*fetch)(const std::string&);
    const char* failure_line;
    const char* member;
};

// The public routes send no credential, device or version header; an empty reply and a 404 give
// nullopt silently, a wrong shape logs at DEBUG, and an unreachable base gives nullopt.
TEST_F(RelayApi, PublicRequests) {
    for (const auto& row :
         std::vector<PublicRow>{{"/api/version", &fetch_version, "fetch_version falhou", "latest"},
                                {"/api/holidays", &fetch_holidays, "fetch_holidays falhou", "holidays"},
                                {"/api/tags", &fetch_tags, "fetch_tags falhou", "tags"}}) {
        SCOPED_TRACE(row.route);
        sim.clear_faults();
        auto reply = row.fetch(sim.url());
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->contains(row.member));
        Json sent = last_request(row.route);
        for (const char* absent : {"Authorization", "X-Device-Id", "X-Ostrel-Version"}) {
            EXPECT_FALSE(sent["headers"].contains(absent)) << absent;
        }
        sim.set_faults({{"empty_reply", {row.route}}});
        EXPECT_FALSE(row.fetch(sim.url()));
        sim.set_faults({{"empty_reply", Json::array()}, {"status", {{row.route, 404}}}});
        EXPECT_FALSE(row.fetch(sim.url()));
        EXPECT_FALSE(log.has(row.failure_line));
        sim.set_faults({{"status", Json::object()}, {"wrong_shape", {row.route}}});
        EXPECT_FALSE(row.fetch(sim.url()));
        EXPECT_TRUE(log.has(std::string("DEBUG   | ostrel.client.feed | ") + row.failure_line));
        EXPECT_FALSE(row.fetch(unused_url()));
    }
}

// Unlike share_url, the request path is appended to the base as it is, so a trailing slash makes
// "//api/version".
TEST(Wire, BaseWithTrailingSlashKeepsItInThePath) {
    WireCapture wire;
    fetch_version(wire.url() + "/");
    EXPECT_TRUE(wire.request().starts_with("GET //api/version HTTP/1.1\r\n"));
}

TEST_F(RelayApi, SlowReplyPastTheReadLimitIsAFailure) {
    // The read limit of /api/me is 5 s; the relay holds its reply for 7 s.
    sim.set_faults({{"delay_ms", 7000}});
    // The call waits out the 5 s read limit before failing, so this test takes at least that long.
    EXPECT_FALSE(fetch_me(sim.url(), {TOKEN, DEVICE, ""}));
    EXPECT_TRUE(log.has("fetch_me falhou"));
}

}  // namespace
}  // namespace ostrel::feed
