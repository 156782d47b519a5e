// A writer process killed at any moment of its flushes leaves a workbook that opens and
// holds a prefix of the rows: never a partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "journal/journal.h"
#include "storage/xlsx_reader.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ostrel::logger {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;
namespace fs = std::filesystem;

#ifndef _WIN32
constexpr int ITERATIONS = 15;
constexpr int FRESH_ITERATIONS = 3;  // without a workbook: the kill may hit its creation
constexpr std::uint32_t SEED_ROWS = 5000;

pid_t spawn_writer(const std::string& dir) {
    const std::string helper = JOURNAL_HELPER_PATH;
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>("write"),
                               const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void kill_writer(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::string seed_workbook(const std::string& path) {
    std::vector<xlsx::Row> rows;
    for (std::uint32_t i = 0; i < SEED_ROWS; ++i) {
        rows.push_back(news_row(
            Json{{"manchete", "seed " + std::to_string(i)}, {"resumo", std::string(300, 'r')}, {"impacto", i % 101}}));
    }
    std::string error;
    EXPECT_TRUE(xlsx::append_to_file(path, rows, {header_row()}, &error)) << error;
    return path;
}

TEST(JournalKill, AKilledWriterLeavesAWholeWorkbook) {
    TempDir seed_dir;
    const std::string seed = seed_workbook(seed_dir.file("seed.xlsx"));
    const unsigned seed_value = std::random_device{}();
    std::mt19937 random(seed_value);
    SCOPED_TRACE("random seed " + std::to_string(seed_value));

    for (int iteration = 0; iteration < ITERATIONS; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        TempDir dir;
        const std::string path = dir.file("News.xlsx");
        const bool fresh = iteration < FRESH_ITERATIONS;
        const std::uint32_t base = fresh ? 1 : SEED_ROWS + 1;
        if (!fresh) fs::copy_file(seed, path);

        const pid_t pid = spawn_writer(dir.path().string());
        ASSERT_GT(pid, 0);
        if (!fresh) {
            // Let the writer get into its flushes, then kill it somewhere inside one.
            const bool flushing = wait_until([&] { return last_row_of(path) > base; }, 60s);
            if (!flushing) kill_writer(pid);
            ASSERT_TRUE(flushing);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        kill_writer(pid);

        if (!fs::exists(path)) {
            EXPECT_TRUE(fresh) << "the workbook vanished";
            continue;
        }
        const Json rows = ostrel::testing::active_rows(path);
        ASSERT_TRUE(rows.is_array()) << "openpyxl cannot open the workbook left by the kill";
        ASSERT_GE(rows.size(), base);
        EXPECT_EQ(rows[0][0], "ts");
        if (!fresh) {
            EXPECT_EQ(rows[base - 1][2], "seed " + std::to_string(SEED_ROWS - 1));
        }
        for (std::size_t k = base; k < rows.size(); ++k) {
            ASSERT_EQ(rows[k][2], "k" + std::to_string(k - base)) << "row " << k + 1;
        }
    }
}
#endif

}  // namespace
}  // namespace ostrel::logger
