// The simulator's own content: what tests and newcomers rely on it to serve.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <ctime>

#include "net/http.h"
#include "support/relay_sim.h"
#include "support/test_support.h"

namespace ostrel::testing {
namespace {

// get sends an authorized GET with the simulator's token; get_json also expects a 200 and parses
// the body.
class Simulator : public ::testing::Test {
  protected:
    http::Response get(const std::string& path, http::Query query = {}) const {
        http::Request r;
        r.url = sim.url() + path;
        r.query = std::move(query);
        r.headers = {{"Authorization", std::string("Bearer ") + RelaySim::TOKEN}};
        return http::perform(r);
    }
    Json get_json(const std::string& path, http::Query query = {}) const {
        auto response = get(path, std::move(query));
        EXPECT_EQ(response.status, 200) << path;
        return http::parse_body(response);
    }

    TempDir published_dir;
    // Written here, before the simulator below reads it.
    const std::string published = [this] {
        // 5000 'b' bytes and a text tail give a body large enough that the size and digest checks
        // below compare real content.
        write_file(published_dir.file("OstrelMonitor"), std::string(5000, 'b') + "published build");
        return published_dir.file("OstrelMonitor");
    }();
    // The seed fixes the generated content, the 400-item history gives the searches enough
    // matches, and the update file is served under /api/update.
    RelaySim sim{{"--rate", "0", "--history", "400", "--holiday-in", "2", "--seed", "7", "--update-file", published}};
};

// List items never carry "corpo", which only the single-item route /api/news/{hash} reaches; the
// list is newest first by "ts" compared as text.
TEST_F(Simulator, ItemsCarryTheFieldsOfTheFeedInThreeLanguages) {
    Json items = get_json("/api/news", {{"limit", "50"}});
    ASSERT_EQ(items.size(), 50u);
    for (const auto& item : items) {
        for (const char* field : {"hash", "ts", "fonte", "manchete", "manchete_en", "manchete_es", "resumo",
                                  "sentimento", "impacto", "link", "ativos", "tags"}) {
            EXPECT_TRUE(item.contains(field)) << field;
        }
        EXPECT_FALSE(item.contains("corpo"));
    }
    EXPECT_GT(items[0]["ts"].get<std::string>(), items[1]["ts"].get<std::string>());
    Json article = get_json("/api/news/" + items[0]["hash"].get<std::string>());
    EXPECT_EQ(article["hash"], items[0]["hash"]);
}

// A field prefix narrows by ativos, quotes match a phrase at the start of the headline, "*" is a
// wildcard, and the trailing period words are echoed back in "period".
TEST_F(Simulator, SearchUnderstandsFieldsPhrasesWildcardsAndPeriods) {
    Json reply = get_json("/api/search", {{"q", "ativo:PETR4 últimos 3 dias"}, {"limit", "500"}});
    EXPECT_EQ(reply["period"], "últimos 3 dias");
    EXPECT_EQ(reply["query"], "ativo:PETR4 últimos 3 dias");
    ASSERT_GT(reply["count"].get<int>(), 0);
    for (const auto& item : reply["items"])
        EXPECT_NE(item["ativos"].get<std::string>().find("PETR4"), std::string::npos);

    reply = get_json("/api/search", {{"q", "\"Copom mantém\" últimos 4 dias"}});
    for (const auto& item : reply["items"]) EXPECT_EQ(item["manchete"].get<std::string>().rfind("Copom mantém", 0), 0u);

    reply = get_json("/api/search", {{"q", "Bitc* tag:cripto last 72h"}});
    for (const auto& item : reply["items"])
        EXPECT_NE(item["manchete"].get<std::string>().find("Bitcoin"), std::string::npos);

    // An empty query falls back to the 24-hour period, and count is always the length of items.
    reply = get_json("/api/search", {{"q", ""}});
    EXPECT_EQ(reply["period"], "últimas 24h");
    EXPECT_EQ(reply["count"].get<size_t>(), reply["items"].size());
}

TEST_F(Simulator, HolidaysAroundToday) {
    Json reply = get_json("/api/holidays");
    std::time_t now = std::time(nullptr);
    char today[16];
    // "today" is a UTC date, so the check uses gmtime; the YYYY-MM-DD form lets text comparison
    // order the holidays by date.
    std::strftime(today, sizeof today, "%Y-%m-%d", std::gmtime(&now));
    EXPECT_EQ(reply["today"], today);
    bool test_holiday = false;
    std::string previous;
    for (const auto& h : reply["holidays"]) {
        EXPECT_GE(h["date"].get<std::string>(), previous);
        previous = h["date"];
        EXPECT_TRUE(h["country"] == "BR" || h["country"] == "US");
        EXPECT_TRUE(h["market_closed"].is_boolean());
        // The "Feriado de teste" entry is the one the --holiday-in flag makes the simulator add.
        test_holiday = test_holiday || h["name"] == "Feriado de teste";
    }
    EXPECT_TRUE(test_holiday);
}

TEST_F(Simulator, TaxonomyHasParentsAndFinancialTopics) {
    Json tags = get_json("/api/tags")["tags"];
    bool child = false, financial = false;
    for (const auto& t : tags) {
        child = child || t.contains("parent");
        financial = financial || t.value("is_financial", false);
        EXPECT_TRUE(t.contains("label_en") && t.contains("label_es"));
    }
    EXPECT_TRUE(child);
    EXPECT_TRUE(financial);
}

// The descriptor must describe the exact served bytes: its size and its lowercase SHA-256 hex
// match the downloaded body.
TEST_F(Simulator, UpdateDescriptorMatchesTheServedFile) {
    Json descriptor = get_json("/api/update/version");
    auto file = get("/api/update/download/exe");
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(descriptor["size"].get<size_t>(), file.body.size());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(file.body.data()), file.body.size(), digest);
    std::string hex;
    for (unsigned char c : digest) {
        static const char* H = "0123456789abcdef";
        // Each digest byte becomes two hex digits, high nibble first: 0xA7 gives "a7".
        hex += H[c >> 4];
        hex += H[c & 15];
    }
    EXPECT_EQ(descriptor["sha256"], hex);
    EXPECT_EQ(descriptor["version"], "2.2.0");
    EXPECT_EQ(file.body, read_file(published));
}

// Without --update-file, both the descriptor and the download answer 404.
TEST(SimulatorWithoutUpdateFile, PublishesNoBuild) {
    RelaySim sim{{"--rate", "0", "--history", "0", "--quiet"}};
    for (const char* path : {"/api/update/version", "/api/update/download/exe"}) {
        http::Request r;
        r.url = sim.url() + path;
        r.headers = {{"Authorization", std::string("Bearer ") + RelaySim::TOKEN}};
        EXPECT_EQ(http::perform(r).status, 404) << path;
    }
}

// Any Bearer the simulator does not know gets 401.
TEST_F(Simulator, RefusesUnknownCredentials) {
    http::Request r;
    r.url = sim.url() + "/api/news";
    r.headers = {{"Authorization", "Bearer nope"}};
    EXPECT_EQ(http::perform(r).status, 401);
}

}  // namespace
}  // namespace ostrel::testing
