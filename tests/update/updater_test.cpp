// The download of a published build against the relay simulator, which serves a file
// of the test as the build and announces its digest and size.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.h"
#include "support/relay_sim.h"
#include "update/updater.h"
#include "util/digest.h"

namespace ostrel::updater {
namespace {

using namespace ostrel::testing;
namespace fs = std::filesystem;

// Builds a repeatable test build of `size` bytes. Every byte is `fill` except each 97th position,
// which takes i % 251: index 194 holds 194 and index 291 holds 40. Equal arguments give equal
// bytes, which is how UPPER_SHA recomputes the published digest without reading the file. Builds
// with different fills differ in their digests.
std::string build_bytes(char fill, std::size_t size) {
    std::string bytes(size, fill);
    for (std::size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Each test gets fresh directories, a fresh log capture and its own simulator. By default the
// "running executable" (150,000 bytes of 'o') differs from the published build (200,000 bytes of
// 'n'), so the digests differ and a download is expected.
class UpdaterTest : public ::testing::Test {
  protected:
    // The constructor body runs after every member initializer, so the published file is already
    // written and the simulator already started before the executable gets its content and 0755
    // mode.
    UpdaterTest() {
        write_file(exe, build_bytes('o', 150'000));
        fs::permissions(exe, fs::perms(0755), fs::perm_options::replace);
    }

    // Every file of the executable's directory besides the executable itself.
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        // Names come in directory order, unsorted; the tests only compare against zero or one
        // name.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() != exe) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The published file sits in its own directory, so it never shows up in others() as a leftover
    // of the download.
    TempDir published_dir;
    TempDir dir;
    const std::string published = build_bytes('n', 200'000);
    // Written here, before the simulator below reads it.
    const std::string published_path = [this] {
        // This relies on declaration order: `published` is declared above and so already holds its
        // bytes, and `sim` is declared below and so starts only after the file exists.
        write_file(published_dir.file("OstrelMonitor"), published);
        return published_dir.file("OstrelMonitor");
    }();
    // new_path is "<stem>_new" beside the executable, the path where check_and_download is
    // expected to write and which it returns.
    const std::string exe = dir.file("OstrelMonitor");
    const std::string new_path = dir.file("OstrelMonitor_new");
    LogCapture log;
    RelaySim sim{{"--update-file", published_path, "--quiet", "--rate", "0", "--history", "0"}};
};

TEST_F(UpdaterTest, DownloadsVerifiesAndWritesTheNewBuildBesideTheExecutable) {
    // The trailing "//" on the relay URL must not change the routes: the request paths checked
    // below are exactly "/api/update/version" and "/api/update/download/exe".
    EXPECT_EQ(check_and_download(sim.url() + "//", RelaySim::TOKEN, exe), new_path);
    EXPECT_EQ(read_file(new_path), published);
    EXPECT_EQ(fs::status(new_path).permissions(), fs::perms(0755));
    EXPECT_EQ(others(), std::vector<std::string>{"OstrelMonitor_new"});
    // The log gives the size in MB with one decimal, so the 200,000 published bytes show as "0.2".
    EXPECT_TRUE(log.has("download concluído: " + new_path + " (0.2 MB)")) << log.text();
    const auto requests = sim.requests();
    // Exactly two requests are expected: the descriptor first, then the download. Each carries the
    // run's token as a bearer credential.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/api/update/version");
    EXPECT_EQ(requests[1]["path"], "/api/update/download/exe");
    for (const auto& request : requests) {
        EXPECT_EQ(request["headers"]["Authorization"], std::string("Bearer ") + RelaySim::TOKEN);
    }
}

// A client that still runs as "<stem>_new" (its install step could not copy it) names the
// next build after the original executable, never "<stem>_new_new".
TEST_F(UpdaterTest, AClientRunningAsNewNamesTheNextBuildAfterTheOriginal) {
    // running_new is the same path as new_path, so the client downloads over the very file it runs
    // from. The directory then holds only exe and that one "_new" file.
    const std::string running_new = dir.file("OstrelMonitor_new");
    write_file(running_new, build_bytes('o', 150'000));
    fs::permissions(running_new, fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, running_new), new_path);
    EXPECT_EQ(read_file(new_path), published);
    EXPECT_EQ(others(), std::vector<std::string>{"OstrelMonitor_new"});
}

TEST_F(UpdaterTest, ACurrentBuildDownloadsNothing) {
    // With the executable's bytes equal to the published build, the local digest matches the
    // announced one, so no download request is made.
    write_file(exe, published);
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(log.has("| INFO    | ostrel.client.update | já atualizado (sha256 match)")) << log.text();
    EXPECT_EQ(sim.requests("/api/update/download/exe").size(), 0u);
}

// Each refusal logs its line and leaves nothing beside the executable.
struct Refusal {
    const char* name;
    Json descriptor;  // members replacing the simulator's descriptor
    Json status;      // forced statuses by route
    // An empty token means the case uses RelaySim::TOKEN (see the test body).
    std::string token;
    // The cap passed to check_and_download; it only decides the outcome where the descriptor
    // announces no size.
    std::uint64_t max_bytes;
    // A substring that the log must contain; some cases give the whole line with its level and
    // logger, others only the message.
    const char* line;
};

// Lets gtest print a case by its name rather than by the bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class UpdaterRefusal : public UpdaterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdaterRefusal, LeavesNothingOnDisk) {
    const Refusal& refusal = GetParam();
    sim.set_faults({{"update_descriptor", refusal.descriptor}, {"status", refusal.status}});
    const std::string token = refusal.token.empty() ? RelaySim::TOKEN : refusal.token;
    EXPECT_EQ(check_and_download(sim.url(), token, exe, refusal.max_bytes), "");
    EXPECT_TRUE(log.has(refusal.line)) << log.text();
    // An empty list means no partial or temporary file is left behind, even in the cases that
    // fetch the body before refusing it (WrongDigest, LongerThanSize).
    EXPECT_EQ(others(), std::vector<std::string>{});
}

// The digest of bytes equal to `published` (same fill and size), in upper case.
// TheDigestIsComparedWhateverItsCase uses it whole. TooShort drops its first character, leaving 63
// valid hex characters, so that case is refused for its length rather than its case.
const std::string UPPER_SHA = [] {
    std::string sha = sha256_hex(build_bytes('n', 200'000));
    for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sha;
}();

// WrongDigest announces a valid digest of other bytes, so the download happens and verification
// fails. NotHexadecimal has the right length but non-hex characters. LongerThanSize announces
// 199,999 bytes, one less than the 200,000 served. LongerThanCapWithoutSize nulls the size, so the
// cap of 199,999 applies and appears in the log. The wrong token gets a 401 from the descriptor,
// and a forced 401 hits only the download.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterRefusal,
    ::testing::Values(
        Refusal{"WrongDigest",
                {{"sha256", sha256_hex("another build")}},
                Json::object(),
                "",
                MAX_DOWNLOAD_BYTES,
                "| WARNING | ostrel.client.update | download corrompido (sha256 mismatch) — descartado"},
        Refusal{"NotHexadecimal",
                {{"sha256", std::string(64, 'z')}},
                Json::object(),
                "",
                MAX_DOWNLOAD_BYTES,
                "| INFO    | ostrel.client.update | update/version com sha256 inválido — ignorando"},
        Refusal{"TooShort",
                {{"sha256", UPPER_SHA.substr(1)}},
                Json::object(),
                "",
                MAX_DOWNLOAD_BYTES,
                "update/version com sha256 inválido — ignorando"},
        Refusal{
            "LongerThanSize",
            {{"size", 199'999}},
            Json::object(),
            "",
            MAX_DOWNLOAD_BYTES,
            "| WARNING | ostrel.client.update | download maior que o esperado (199999 bytes no máximo) — descartado"},
        Refusal{"LongerThanCapWithoutSize",
                {{"size", nullptr}},
                Json::object(),
                "",
                199'999,
                "download maior que o esperado (199999 bytes no máximo) — descartado"},
        Refusal{"NoDigest",
                {{"sha256", ""}},
                Json::object(),
                "",
                MAX_DOWNLOAD_BYTES,
                "| INFO    | ostrel.client.update | update/version sem sha256 — ignorando"},
        Refusal{"DescriptorRefused", Json::object(), Json::object(), "wrong-token", MAX_DOWNLOAD_BYTES,
                "| INFO    | ostrel.client.update | update/version retornou 401 — sem atualização"},
        Refusal{"DownloadRefused",
                Json::object(),
                {{"/api/update/download/exe", 401}},
                "",
                MAX_DOWNLOAD_BYTES,
                "| WARNING | ostrel.client.update | update/download/exe retornou 401"}),
    [](const auto& info) { return std::string(info.param.name); });

// A digest is hexadecimal whatever its case: an upper-case one verifies the build, and
// matches a current build.
TEST_F(UpdaterTest, TheDigestIsComparedWhateverItsCase) {
    // The upper-case digest must verify the lower-case digest of the download. The second call
    // runs "as" new_path, whose bytes now equal the published build, and must see a match.
    sim.set_faults({{"update_descriptor", {{"sha256", UPPER_SHA}}}});
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), new_path);
    EXPECT_EQ(read_file(new_path), published);
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, new_path), "");
    EXPECT_TRUE(log.has("já atualizado (sha256 match)")) << log.text();
}

// The announced size and the cap both equal the build's exact length, and the download is
// accepted; the refusal cases show that one byte less is refused.
TEST_F(UpdaterTest, TheAnnouncedSizeAndTheCapAreInclusive) {
    sim.set_faults({{"update_descriptor", {{"size", 200'000}}}});
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe, 200'000), new_path);
    EXPECT_EQ(read_file(new_path), published);
}

TEST_F(UpdaterTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
    // This address is neither https nor local, so the refusal comes from the URL alone, with no
    // connection attempted and nothing written.
    EXPECT_EQ(check_and_download("http://192.0.2.1:9", RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(
        log.has("| WARNING | ostrel.client.update | download de executável recusado: o relay não usa https "
                "nem é um endereço local"))
        << log.text();
    EXPECT_EQ(others(), std::vector<std::string>{});
}

// A relay (or a proxy before it) that redirects either update call off the transport
// rule: the target is never requested, the refusal is logged, nothing reaches the disk.
TEST_F(UpdaterTest, ARedirectOffTheTransportRuleIsRefusedAndLogged) {
    // The first case redirects the descriptor call to plain http elsewhere. The others redirect
    // the download to plain http elsewhere, to ftp on loopback and to a file URL; each target must
    // be named in the refusal line.
    const std::pair<const char*, const char*> cases[] = {
        {"/api/update/version", "http://192.0.2.1:9/api/update/version"},
        {"/api/update/download/exe", "http://192.0.2.1:9/OstrelMonitor.exe"},
        {"/api/update/download/exe", "ftp://127.0.0.1/OstrelMonitor.exe"},
        {"/api/update/download/exe", "file:///etc/passwd"},
    };
    for (const auto& [route, location] : cases) {
        // Each iteration replaces the faults. The log accumulates, so each check looks for the
        // line naming that iteration's location.
        sim.set_faults({{"redirect", {{route, location}}}});
        EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "") << location;
        EXPECT_TRUE(
            log.has("| WARNING | ostrel.client.update | checagem de atualização falhou (seguindo com a "
                    "versão atual): endereço recusado pela regra de transporte: " +
                    std::string(location)))
            << log.text();
        EXPECT_EQ(others(), std::vector<std::string>{}) << location;
    }
    // The start-up check takes the descriptor by the same rule.
    sim.set_faults({{"redirect", {{"/api/update/version", "http://192.0.2.1:9/api/update/version"}}}});
    // check_for_update applies the same rule and returns no update info instead of downloading.
    EXPECT_EQ(check_for_update(sim.url(), RelaySim::TOKEN, exe), std::nullopt);
    EXPECT_TRUE(log.has("endereço recusado pela regra de transporte: http://192.0.2.1:9/api/update/version"));
}

// A redirect the rule allows is followed; the credential stays with the relay's own
// address, and a loop ends at the redirect bound.
TEST_F(UpdaterTest, AnAllowedRedirectIsFollowedWithoutTheCredentialToAnotherAddress) {
    // A second simulator serving the same build gives a different address to redirect to.
    RelaySim other{{"--update-file", published_path, "--quiet", "--rate", "0", "--history", "0"}};
    // A relative target on the same address (the version announcement, which has no digest).
    sim.set_faults({{"redirect", {{"/api/update/version", "/api/version"}}}});
    // The relative target resolves against the relay's own address, so the Authorization header is
    // still sent (checked below). That reply carries no sha256, so the update is skipped with "sem
    // sha256".
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(log.has("update/version sem sha256 — ignorando")) << log.text();
    const auto moved = sim.requests("/api/version");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]["headers"]["Authorization"], std::string("Bearer ") + RelaySim::TOKEN);

    // Redirected to the other simulator, the download reaches it without the Authorization header,
    // so it answers 401, which is logged as a refused download.
    sim.set_faults({{"redirect", {{"/api/update/download/exe", other.url() + "/api/update/download/exe"}}}});
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(log.has("update/download/exe retornou 401")) << log.text();
    const auto elsewhere = other.requests("/api/update/download/exe");
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_FALSE(elsewhere[0]["headers"].contains("Authorization")) << elsewhere[0].dump();

    // A redirect back to the same route loops until the redirect bound ends it with
    // "redirecionamentos demais", and nothing is written.
    sim.set_faults({{"redirect", {{"/api/update/version", sim.url() + "/api/update/version"}}}});
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(log.has("redirecionamentos demais")) << log.text();
    EXPECT_EQ(others(), std::vector<std::string>{});
}

TEST_F(UpdaterTest, NetworkAndReplyFailuresAreLoggedAndGiveNothing) {
    // An unreachable relay logs a WARNING whose detail follows ": ". A reply that is not JSON logs
    // an ERROR line that ends right after "(seguindo com a versão atual)", with no detail.
    EXPECT_EQ(check_and_download(ostrel::testing::unused_url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(
        log.has("| WARNING | ostrel.client.update | checagem de atualização falhou (seguindo com a versão "
                "atual): "))
        << log.text();
    sim.set_faults({{"not_json", {"/api/update/version"}}});
    EXPECT_EQ(check_and_download(sim.url(), RelaySim::TOKEN, exe), "");
    EXPECT_TRUE(
        log.has("| ERROR   | ostrel.client.update | checagem de atualização falhou (seguindo com a versão "
                "atual)\n"))
        << log.text();
    EXPECT_EQ(others(), std::vector<std::string>{});
}

TEST(LocalSha256, DigestOfTheWholeFileOrNothing) {
    TempDir dir;
    // A missing file gives no digest. An existing file is hashed whole, even an empty one, and the
    // result is expected to equal the sha256_hex vectors in the digest tests.
    EXPECT_EQ(local_sha256(dir.file("missing")), std::nullopt);
    write_file(dir.file("empty"), "");
    EXPECT_EQ(local_sha256(dir.file("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    write_file(dir.file("abc"), "abc");
    EXPECT_EQ(local_sha256(dir.file("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(UpdaterTest, TheStartUpCheckReportsADifferentBuildOnly) {
    // When the relay's digest differs from the local file's, the start-up check reports the
    // announced version, digest and size.
    const auto info = check_for_update(sim.url(), RelaySim::TOKEN, exe);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->remote_version, "2.2.0");
    EXPECT_EQ(info->remote_sha, sha256_hex(published));
    EXPECT_EQ(info->size, published.size());

    sim.clear_requests();
    // The requests were cleared just before, so a count of zero shows that an empty credential
    // stops the check before any request.
    EXPECT_EQ(check_for_update(sim.url(), "", exe), std::nullopt);
    EXPECT_EQ(sim.requests().size(), 0u);
    sim.set_faults({{"update_descriptor", {{"version", ""}}}});
    // An empty announced version is reported as "?".
    EXPECT_EQ(check_for_update(sim.url(), RelaySim::TOKEN, exe)->remote_version, "?");
    write_file(exe, published);
    // Once the executable equals the published build there is nothing to report. An unreachable
    // relay also gives nothing and is logged at INFO under ostrel.client.
    EXPECT_EQ(check_for_update(sim.url(), RelaySim::TOKEN, exe), std::nullopt);
    EXPECT_EQ(check_for_update(ostrel::testing::unused_url(), RelaySim::TOKEN, exe), std::nullopt);
    EXPECT_TRUE(log.has("| INFO    | ostrel.client | checagem de auto-update falhou (seguindo normal)")) << log.text();
}

TEST(PickCredential, FirstNonEmptyOfJwtsThenTokens) {
    // The precedence order is run JWT, stored JWT, run token, stored token; the first non-empty
    // one wins, and all empty yields "".
    EXPECT_EQ(pick_credential("run-jwt", "stored-jwt", "run-token", "stored-token"), "run-jwt");
    EXPECT_EQ(pick_credential("", "stored-jwt", "run-token", "stored-token"), "stored-jwt");
    EXPECT_EQ(pick_credential("", "", "run-token", "stored-token"), "run-token");
    EXPECT_EQ(pick_credential("", "", "", "stored-token"), "stored-token");
    EXPECT_EQ(pick_credential("", "", "", ""), "");
}

}  // namespace
}  // namespace ostrel::updater
