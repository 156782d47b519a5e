// The single-instance lock across real processes: update_helper holds it like a
// running client.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

TEST(SingleInstanceNames, LockFileNameComesFromTheMd5OfTheName) {
    const fs::path temp = platform::temp_dir();
    EXPECT_EQ(lock_file_path("ostrel"), (temp / "ostrel_bbea13d7.lock").string());
    EXPECT_EQ(lock_file_path("outro"), (temp / "ostrel_9584ec80.lock").string());
    EXPECT_EQ(SingleInstance().path(), lock_file_path("ostrel"));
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

}  // namespace
}  // namespace ostrel::singleton
