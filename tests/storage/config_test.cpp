/*
 * Exercises the config Store and the free save function against files in a scratch directory: the
 * exact text written, how a loaded file merges with the defaults, and what is left on disk when
 * saving fails. A Store reads the file at construction and leaves it untouched. change applies a
 * callback to the in-memory record and then saves it, returning whether the save worked. get and
 * snapshot read that record. Saves go through a sibling .tmp name that ends up renamed over the
 * config, so several tests check that no .tmp file is left afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "storage/config.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ostrel::config {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::LogCapture;

// The exact text of a first save: every default key in its fixed order, two-space indentation and
// no trailing newline. The relay host comes from the macro, joined to the neighbouring literals by
// string-literal concatenation.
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

// Constructing a Store creates no file. A change whose callback alters nothing still saves, so the
// defaults are written.
TEST(ConfigFile, FirstSaveWritesTheDefaultsInOrderWithoutFinalNewline) {
    TempDir dir;
    Store store(dir.file("config.json"));
    EXPECT_FALSE(fs::exists(dir.file("config.json")));
    ASSERT_TRUE(store.change([](Config&) {}));
    EXPECT_EQ(read_file(dir.file("config.json")), DEFAULT_FILE);
    EXPECT_FALSE(fs::exists(dir.file("config.json.tmp")));
}

// Keys from the file that the defaults lack ("zeta", "alpha") follow the default keys in their
// file order. A key added in a change ("jwt") comes after them. File values such as "dark" win
// over the defaults.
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
    // items() walks the parsed object in stored order, so keys records the order in which keys
    // were written.
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    const std::vector<std::string> expected{
        "relay_host",  "token",       "token_name", "token_expires", "device_id", "impact_min",
        "sound_alarm", "sound_voice", "log_text",   "log_excel",     "theme",     "dismissed_version",
        "language",    "filters",     "zeta",       "alpha",         "jwt"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(parsed["theme"], "dark");
    // The nested object's dump keeps "b" before "a", which shows that key order inside values is
    // kept as read, not sorted.
    EXPECT_EQ(parsed["zeta"].dump(), R"([1,{"b":2,"a":1}])");
    EXPECT_NE(text.find("\"name\": \"Ação\""), std::string::npos) << "accents stay unescaped";
}

TEST(ConfigFile, DamagedFileGivesDefaultsAndIsKeptAsBadAtTheFirstSave) {
    // Each entry is content that cannot load as a config object, down to an empty file.
    const std::string damaged[] = {
        "{\"token\": \"abc\",", "[1, 2]", "\"text\"", "null", std::string("{\"token\": \"\xff\xfe\"}"), ""};
    for (const auto& content : damaged) {
        TempDir dir;
        const std::string path = dir.file("config.json");
        write_file(path, content);
        Store store(path);
        // Content that cannot load gives exactly the defaults, with no partial merge of anything
        // readable.
        EXPECT_EQ(store.snapshot(), defaults()) << content;
        EXPECT_EQ(read_file(path), content) << "loading never touches the file";
        ASSERT_TRUE(store.change([](Config& c) { c["theme"] = "dark"; }));
        // The first save copies the damaged original to path + ".bad" before replacing it.
        EXPECT_EQ(read_file(path + ".bad"), content);
        EXPECT_EQ(Json::parse(read_file(path))["theme"], "dark");
        ASSERT_TRUE(store.change([](Config& c) { c["theme"] = "light"; }));
        // The second save finds a valid file, so it leaves ".bad" holding the first damaged
        // content.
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
    // The root user writes regardless of permission bits, so the read-only directory would not
    // stop the save.
    if (geteuid() == 0) GTEST_SKIP() << "root writes through permissions";
    TempDir dir;
    const std::string path = dir.file("config.json");
    write_file(path, "{}");
    // Without write permission on the directory, no temporary file can be created there.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Store store(path);
    EXPECT_FALSE(store.change([](Config& c) { c["token"] = "t"; }));
    EXPECT_EQ(store.get("token"), "t") << "the change holds in memory";
    // Permissions are restored before the file is read and before TempDir cleans up.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(path), "{}");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// A save that fails is said in the log once, and so is the next one that works again.
TEST(ConfigStore, AFailedSaveIsReportedOnce) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("missing/config.json");  // its directory is not there
    Store store(path);
    EXPECT_FALSE(store.change([](Config& c) { c["token"] = "t"; }));
    EXPECT_FALSE(store.change([](Config& c) { c["theme"] = "dark"; }));
    // The whole expected line, including level and logger name, so only this exact warning
    // matches.
    const std::string failed = "| WARNING | ostrel.client | Não foi possível gravar a configuração em " + path +
                               ": as mudanças valem só até o app fechar";
    const std::string text = log.text();
    ASSERT_NE(text.find(failed), std::string::npos) << text;
    // Two saves failed, but searching again from just past the first match finds no second
    // warning.
    EXPECT_EQ(text.find(failed, text.find(failed) + 1), std::string::npos) << "said once";
    // With the directory now present, the next change saves, and the log notes that saving works
    // again.
    fs::create_directory(dir.file("missing"));
    EXPECT_TRUE(store.change([](Config& c) { c["theme"] = "light"; }));
    EXPECT_TRUE(log.has("configuração gravada de novo em " + path)) << log.text();
}

// Owner-only, and never through a link planted at its temporary file's name.
TEST(ConfigFile, IsWrittenOwnerOnly) {
    TempDir dir;
    Store store(dir.file("config.json"));
    ASSERT_TRUE(store.change([](Config& c) { c["token"] = "secret"; }));
    struct stat info {};
    ASSERT_EQ(stat(dir.file("config.json").c_str(), &info), 0);
    // Only the permission bits are compared. 0600 means read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string elsewhere = dir.file("elsewhere");
    write_file(elsewhere, "not the client's");
    // A symlink planted at the temporary name must be replaced rather than written through.
    fs::create_symlink(elsewhere, dir.file("config.json.tmp"));
    ASSERT_TRUE(store.change([](Config& c) { c["token"] = "other"; }));
    // The file the link pointed at keeps its content, and config.json is a regular file, not the
    // planted link.
    EXPECT_EQ(read_file(elsewhere), "not the client's");
    EXPECT_FALSE(fs::is_symlink(dir.file("config.json")));
}

TEST(ConfigStore, ConcurrentChangesAreAllSaved) {
    TempDir dir;
    Store store(dir.file("config.json"));
    std::vector<std::thread> threads;
    // Four threads make 25 changes each, every thread to its own key "k0" to "k3".
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                store.change([&](Config& c) { c["k" + std::to_string(t)] = i; });
            }
        });
    }
    for (auto& th : threads) th.join();
    auto saved = Json::parse(read_file(dir.file("config.json")));
    // Each key's last value is 24, so no thread's final change was lost by a save from another
    // thread.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(saved["k" + std::to_string(t)], 24);
    EXPECT_FALSE(fs::exists(dir.file("config.json.tmp")));
}

// Readers never wait on the record while a change is being saved; and a pipe planted
// where the temporary file goes (a write into it would hang until someone reads it) is
// not written through: the temporary file is always created anew.
TEST(ConfigStore, ReadersNeverWaitForTheDiskNorAPlantedPipe) {
    TempDir dir;
    Store store(dir.file("config.json"));
    const std::string tmp = dir.file("config.json.tmp");
    // Opening a FIFO for writing blocks until a reader opens it, so a save that opened this name
    // would hang.
    ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
    auto writer = std::async(std::launch::async, [&] { return store.change([](Config& c) { c["theme"] = "dark"; }); });
    auto reader = std::async(std::launch::async, [&] {
        while (store.get("theme") != "dark") std::this_thread::yield();
        return store.snapshot()["theme"].get<std::string>();
    });
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(reader.get(), "dark");
    const bool saved_in_time = writer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Opening the FIFO for reading and draining it frees a writer stuck on it, so the future's
    // destructor cannot block forever.
    if (!saved_in_time) {  // lets a writer hung on the pipe go before the test ends
        const int fd = ::open(tmp.c_str(), O_RDONLY);
        char buffer[4096];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {}
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(saved_in_time) << "the save hung on the pipe";
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(Json::parse(read_file(dir.file("config.json")))["theme"], "dark");
    // The planted FIFO is gone: the temporary file was made anew under that name and then renamed
    // onto the config.
    EXPECT_FALSE(fs::exists(tmp));
}

}  // namespace
}  // namespace ostrel::config
