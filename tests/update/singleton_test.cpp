// The single-instance lock across real processes: update_helper holds it like a
// running client.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <system_error>

#include <unistd.h>

#include "platform/platform.h"
#include "update/child.h"
#include "update/singleton.h"

namespace ostrel::singleton {
namespace {

using namespace ostrel::testing;
namespace fs = std::filesystem;

// Each test uses lock names of its own, so that clients and other tests never meet
// them, and removes their files afterwards.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void TearDown() override {
        std::error_code ignored;
        for (const auto& lock : {name, other}) fs::remove(lock_file_path(lock), ignored);
    }
    const std::string name = "test-" + std::to_string(std::random_device{}());
    const std::string other = name + "-b";
};

std::string pid_line(pid_t pid) { return std::to_string(pid) + "\n"; }

// A holder process that has taken the lock of `name`.
std::unique_ptr<Child> start_holder(const std::string& name) {
    auto holder = std::make_unique<Child>(std::vector<std::string>{UPDATE_HELPER_PATH, "hold", name});
    EXPECT_EQ(holder->read_line(), "held");
    return holder;
}

TEST(SingleInstanceNames, LockFileNameComesFromTheMd5OfTheNameAndTheUser) {
    struct Case {
        LockPlace place;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        // A directory of the user alone: the plain name.
        {{"/run/user/1000", "/tmp", "1000"}, "ostrel", "/run/user/1000/ostrel_bbea13d7.lock"},
        {{"/run/user/1000", "/tmp", "1000"}, "outro", "/run/user/1000/ostrel_9584ec80.lock"},
        // The shared temporary directory: the user id in the name, so two users never meet.
        {{"", "/tmp", "1000"}, "ostrel", "/tmp/ostrel_bbea13d7_1000.lock"},
        {{"", "/tmp", "1001"}, "ostrel", "/tmp/ostrel_bbea13d7_1001.lock"},
        {{"", "/tmp", "0"}, "outro", "/tmp/ostrel_9584ec80_0.lock"},
        // A per-user temporary directory (Windows): the plain name.
        {{"", "C:/Users/ana/AppData/Local/Temp", ""}, "ostrel", "C:/Users/ana/AppData/Local/Temp/ostrel_bbea13d7.lock"},
    };
    for (const Case& c : cases) EXPECT_EQ(lock_file_path(c.name, c.place), c.expected) << c.expected;

    const LockPlace here = lock_place();
    EXPECT_EQ(here.user_id, std::to_string(::geteuid()));
    EXPECT_EQ(lock_file_path("ostrel"), lock_file_path("ostrel", here));
    EXPECT_EQ(SingleInstance().path(), lock_file_path("ostrel"));
}

// Only $XDG_RUNTIME_DIR of this user, closed to others, is taken as the user's own.
TEST(SingleInstanceNames, TheRuntimeDirectoryIsUsedOnlyWhenItIsTheUsers) {
    TempDir dir;
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    struct Restore {
        bool was;
        std::string value;
        ~Restore() { was ? setenv("XDG_RUNTIME_DIR", value.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR"); }
    } restore{before != nullptr, saved};
    fs::permissions(dir.path(), fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(platform::runtime_dir(), dir.path());
    EXPECT_EQ(lock_file_path("ostrel"), (fs::path(dir.path()) / "ostrel_bbea13d7.lock").string());
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_all);  // anyone may write
    EXPECT_EQ(platform::runtime_dir(), "");
    fs::permissions(dir.path(), fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(platform::runtime_dir(), "");
    setenv("XDG_RUNTIME_DIR", dir.file("missing").c_str(), 1);
    EXPECT_EQ(platform::runtime_dir(), "");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(lock_file_path("ostrel"),
              (fs::path(platform::temp_dir()) / ("ostrel_bbea13d7_" + std::to_string(::geteuid()) + ".lock")).string());
}

TEST_F(SingleInstanceTest, ASecondStartEndsWithStatusZeroAndLeavesTheFirstsPid) {
    auto first = start_holder(name);
    Child second({UPDATE_HELPER_PATH, "hold", name});
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_TRUE(first->running());
    EXPECT_EQ(read_file(lock_file_path(name)), pid_line(first->pid()));
}

TEST_F(SingleInstanceTest, ARefusedAcquireThrowsAlreadyRunningAndChangesNothing) {
    auto holder = start_holder(name);
    SingleInstance instance(name);
    try {
        instance.acquire();
        FAIL() << "acquired a lock held by another process";
    } catch (const AlreadyRunning& error) {
        EXPECT_EQ(error.name, lock_file_path(name));
    }
    EXPECT_FALSE(instance.held());
    EXPECT_EQ(read_file(lock_file_path(name)), pid_line(holder->pid()));
}

TEST_F(SingleInstanceTest, AKilledHolderFreesTheLockAndTheNextPidReplacesTheText) {
    const std::string path = lock_file_path(name);
    start_holder(name)->kill();
    write_file(path, "123456789012345678\n");  // longer than any process id
    auto next = start_holder(name);
    EXPECT_EQ(read_file(path), pid_line(next->pid()));
}

TEST_F(SingleInstanceTest, DifferentNamesUseDifferentFiles) {
    auto holder = start_holder(name);
    SingleInstance second(other);
    EXPECT_NO_THROW(second.acquire());
    EXPECT_NE(second.path(), lock_file_path(name));
    EXPECT_EQ(fs::path(second.path()).filename().string().rfind("ostrel_", 0), 0u);
}

TEST_F(SingleInstanceTest, ReleaseThenAcquireInOneProcess) {
    SingleInstance first(name);
    first.release();  // holds nothing: does nothing
    first.acquire();
    EXPECT_TRUE(first.held());
    EXPECT_EQ(read_file(first.path()), pid_line(::getpid()));
    first.release();
    EXPECT_FALSE(first.held());
    SingleInstance second(name);
    EXPECT_NO_THROW(second.acquire());
    // Released here, the lock is free for another process.
    second.release();
    auto holder = start_holder(name);
    EXPECT_TRUE(holder->running());
}

TEST_F(SingleInstanceTest, AnUnopenableLockFileIsNotAlreadyRunning) {
    fs::create_directory(lock_file_path(name));
    SingleInstance instance(name);
    try {
        instance.acquire();
        FAIL() << "a directory was taken as a lock file";
    } catch (const AlreadyRunning&) {
        FAIL() << "an open error was reported as another instance";
    } catch (const std::system_error&) {}
    fs::remove(lock_file_path(name));
}

// A link planted at the lock path (by another user of a shared temporary directory) is
// not followed: its target keeps every byte, and the start fails as for an unopenable file.
TEST_F(SingleInstanceTest, ALinkAtTheLockPathIsRefusedAndItsTargetUntouched) {
    TempDir dir;
    const std::string target = dir.file("someone-elses-file");
    write_file(target, "dados de outro usuário\n");
    const std::string path = lock_file_path(name);
    fs::create_symlink(target, path);
    SingleInstance by_link(name);
    EXPECT_THROW(by_link.acquire(), std::system_error);
    EXPECT_FALSE(by_link.held());
    EXPECT_EQ(read_file(target), "dados de outro usuário\n");
    fs::remove(path);

    fs::create_symlink(dir.file("missing"), path);  // a dangling link is not created through either
    EXPECT_THROW(SingleInstance(name).acquire(), std::system_error);
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    fs::remove(path);

    // A second name of a file is not a lock file (the link lives beside the lock path).
    const std::string beside = path + ".target";
    write_file(beside, "dados de outro usuário\n");
    fs::create_hard_link(beside, path);
    EXPECT_THROW(SingleInstance(name).acquire(), std::system_error);
    EXPECT_EQ(read_file(beside), "dados de outro usuário\n");
    fs::remove(beside);
}

TEST_F(SingleInstanceTest, AnotherUsersFileIsNotTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const std::string path = lock_file_path(name);
    write_file(path, "4242\n");
    ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    try {
        SingleInstance(name).acquire();
        FAIL() << "took another user's file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EPERM);
    }
    EXPECT_EQ(read_file(path), "4242\n");
}

}  // namespace
}  // namespace ostrel::singleton
