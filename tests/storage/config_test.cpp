#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "storage/config.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ostrel::config {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const char* const DEFAULT_FILE =
    "{\n"
    "  \"relay_host\": \"" OSTREL_DEFAULT_RELAY_HOST
    "\",\n"
    "  \"token\": \"\",\n"
    "  \"token_name\": \"\",\n"
    "  \"token_expires\": \"\",\n"
    "  \"device_id\": \"\",\n"
    "  \"impact_min\": 0,\n"
    "  \"sound_alarm\": true,\n"
    "  \"sound_voice\": false,\n"
    "  \"log_text\": true,\n"
    "  \"log_excel\": true,\n"
    "  \"theme\": \"light\",\n"
    "  \"dismissed_version\": \"\",\n"
    "  \"language\": \"\",\n"
    "  \"filters\": []\n"
    "}";

TEST(ConfigFile, FirstSaveWritesTheDefaultsInOrderWithoutFinalNewline) {
    TempDir dir;
    Store store(dir.file("config.json"));
    EXPECT_FALSE(fs::exists(dir.file("config.json")));
    ASSERT_TRUE(store.change([](Config&) {}));
    EXPECT_EQ(read_file(dir.file("config.json")), DEFAULT_FILE);
    EXPECT_FALSE(fs::exists(dir.file("config.json.tmp")));
}

TEST(ConfigFile, KeepsUnknownKeysAfterTheDefaultsAndFillsMissingOnes) {
    TempDir dir;
    write_file(dir.file("config.json"), R"({"zeta": [1, {"b": 2, "a": 1}], "theme": "dark", "alpha": null})");
    Store store(dir.file("config.json"));
    ASSERT_TRUE(store.change([](Config& c) {
        c["filters"] = Json::array({Json{{"name", "Ação"}, {"sentence", "dólar"}, {"active", true}}});
        c["jwt"] = "j";
    }));
    const std::string text = read_file(dir.file("config.json"));
    auto parsed = Json::parse(text);
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    const std::vector<std::string> expected{
        "relay_host",  "token",       "token_name", "token_expires", "device_id", "impact_min",
        "sound_alarm", "sound_voice", "log_text",   "log_excel",     "theme",     "dismissed_version",
        "language",    "filters",     "zeta",       "alpha",         "jwt"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(parsed["theme"], "dark");
    EXPECT_EQ(parsed["zeta"].dump(), R"([1,{"b":2,"a":1}])");
    EXPECT_NE(text.find("\"name\": \"Ação\""), std::string::npos) << "accents stay unescaped";
}

TEST(ConfigFile, DamagedFileGivesDefaultsAndIsKeptAsBadAtTheFirstSave) {
    const std::string damaged[] = {
        "{\"token\": \"abc\",", "[1, 2]", "\"text\"", "null", std::string("{\"token\": \"\xff\xfe\"}"), ""};
    for (const auto& content : damaged) {
        TempDir dir;
        const std::string path = dir.file("config.json");
        write_file(path, content);
        Store store(path);
        EXPECT_EQ(store.snapshot(), defaults()) << content;
        EXPECT_EQ(read_file(path), content) << "loading never touches the file";
        ASSERT_TRUE(store.change([](Config& c) { c["theme"] = "dark"; }));
        EXPECT_EQ(read_file(path + ".bad"), content);
        EXPECT_EQ(Json::parse(read_file(path))["theme"], "dark");
        ASSERT_TRUE(store.change([](Config& c) { c["theme"] = "light"; }));
        EXPECT_EQ(read_file(path + ".bad"), content) << "only the damaged original is kept";
    }
}

TEST(ConfigFile, FailedSaveLeavesNoTemporaryFileAndTheOldContent) {
    TempDir dir;
    const std::string path = dir.file("config.json");
    // A directory in the way makes the final rename fail.
    fs::create_directories(path + "/occupied");
    Config data = defaults();
    EXPECT_FALSE(save(path, data));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_TRUE(fs::is_directory(path + "/occupied"));
    // A missing directory makes the write itself fail.
    EXPECT_FALSE(save(dir.file("missing/config.json"), data));
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST(ConfigFile, SaveIntoReadOnlyDirectoryChangesNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through permissions";
    TempDir dir;
    const std::string path = dir.file("config.json");
    write_file(path, "{}");
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Store store(path);
    EXPECT_FALSE(store.change([](Config& c) { c["token"] = "t"; }));
    EXPECT_EQ(store.get("token"), "t") << "the change holds in memory";
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(path), "{}");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(ConfigFile, IsWrittenOwnerOnly) {
    TempDir dir;
    Store store(dir.file("config.json"));
    ASSERT_TRUE(store.change([](Config& c) { c["token"] = "secret"; }));
    struct stat info {};
    ASSERT_EQ(stat(dir.file("config.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ConfigStore, ConcurrentChangesAreAllSaved) {
    TempDir dir;
    Store store(dir.file("config.json"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                store.change([&](Config& c) { c["k" + std::to_string(t)] = i; });
            }
        });
    }
    for (auto& th : threads) th.join();
    auto saved = Json::parse(read_file(dir.file("config.json")));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(saved["k" + std::to_string(t)], 24);
    EXPECT_FALSE(fs::exists(dir.file("config.json.tmp")));
}

// A write that hangs (here: the temporary file is a pipe nobody reads yet) never makes
// readers or the change itself wait on the record.
TEST(ConfigStore, ReadersNeverWaitForTheDisk) {
    TempDir dir;
    Store store(dir.file("config.json"));
    const std::string tmp = dir.file("config.json.tmp");
    ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
    auto writer = std::async(std::launch::async, [&] { return store.change([](Config& c) { c["theme"] = "dark"; }); });
    auto reader = std::async(std::launch::async, [&] {
        while (store.get("theme") != "dark") std::this_thread::yield();
        return store.snapshot()["theme"].get<std::string>();
    });
    const bool read_in_time = reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Lets the writer go: read the pipe until its writer closes it.
    int fd = ::open(tmp.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {}
    ::close(fd);
    writer.get();
    ASSERT_TRUE(read_in_time);
    EXPECT_EQ(reader.get(), "dark");
    EXPECT_TRUE(store.change([](Config& c) { c["theme"] = "light"; }));
    EXPECT_EQ(Json::parse(read_file(dir.file("config.json")))["theme"], "light");
}

}  // namespace
}  // namespace ostrel::config
