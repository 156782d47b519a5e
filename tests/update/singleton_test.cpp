// The single-instance lock across real processes: update_helper holds it like a
// running client.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <system_error>

#include <unistd.h>

#include "platform/platform.h"
#include "storage/paths.h"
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
    void SetUp() override { platform::make_private_dir(lock_dir()); }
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

// One place in every session: the data directory's `lock`, whatever the runtime or
// temporary directory of the session says.
TEST(SingleInstanceNames, TheLockFileIsNamedFromTheMd5OfTheNameInTheDataDirectory) {
    EXPECT_EQ(lock_file_path("ostrel", "/home/ana/.local/share/OstrelMonitor/lock"),
              "/home/ana/.local/share/OstrelMonitor/lock/ostrel_bbea13d7.lock");
    EXPECT_EQ(lock_file_path("outro", "/d"), "/d/ostrel_9584ec80.lock");
    EXPECT_EQ(lock_dir(), paths::data_file("lock"));
    EXPECT_EQ(lock_file_path("ostrel"), lock_file_path("ostrel", lock_dir()));
    EXPECT_EQ(SingleInstance().path(), lock_file_path("ostrel"));
    TempDir runtime;
    ScopedEnv env;
    const std::string with_runtime = lock_file_path("ostrel");
    env.set("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(lock_file_path("ostrel"), with_runtime);
    env.unset("XDG_RUNTIME_DIR");
    env.set("TMPDIR", runtime.path());
    EXPECT_EQ(lock_file_path("ostrel"), with_runtime);
}

// The lock's directory is this user's alone: made 0700, and a link or another user's
// directory in its place is refused.
TEST(SingleInstanceNames, TheLockDirectoryIsTheUsersAlone) {
    TempDir dir;
    const std::string fresh = dir.file("lock");
    platform::make_private_dir(fresh);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
    fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    platform::make_private_dir(fresh);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);

    const std::string elsewhere = dir.file("elsewhere");
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, dir.file("linked"));
    const auto refused = [](const std::string& path) {
        try {
            platform::make_private_dir(path);
        } catch (const std::system_error& error) {
            return error.code().value() == EPERM;
        }
        return false;
    };
    EXPECT_TRUE(refused(dir.file("linked")));
    write_file(dir.file("a-file"), "x");
    EXPECT_TRUE(refused(dir.file("a-file")));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(elsewhere.c_str(), 4242, 4242), 0);
        EXPECT_TRUE(refused(elsewhere));
    }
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
