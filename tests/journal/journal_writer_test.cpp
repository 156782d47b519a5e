// The journal as a whole: both files, the switches, the writer's batching, failing
// flushes and the flush at close.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>

#include "journal/journal.h"
#include "storage/xlsx_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel::logger {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;
namespace fs = std::filesystem;

Json news(int n) {
    return Json{{"hash", "h" + std::to_string(n)},
                {"ts", "2025-03-14T13:05:09Z"},
                {"fonte", "Valor"},
                {"manchete", "n" + std::to_string(n)},
                {"sentimento", "neutro"},
                {"impacto", n % 101},
                {"link", "https://x.example/" + std::to_string(n)}};
}

class JournalTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> statuses;

    std::unique_ptr<Journal> start(std::chrono::milliseconds interval) {
        auto journal = std::make_unique<Journal>(Options{dir.file("News.log"), dir.file("News.xlsx"), interval});
        journal->init([this](const std::string& text) {
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        });
        return journal;
    }

    std::size_t count(std::string_view status) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), status));
    }

    std::string xlsx() const { return dir.file("News.xlsx"); }
    std::string log() const { return dir.file("News.log"); }
};

TEST_F(JournalTest, TextJournalHoldsEachRecordExactly) {
    auto journal = start(1h);
    journal->set_log_excel(false);
    journal->log_news(Json::parse(R"({"ts":"2025-03-14T13:05:09Z","manchete":"Olá","impacto":5})"));
    journal->log_quote(Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":5.12,"cotacao_t5":5.14})"));
    const std::string eol(LINE_END);
    EXPECT_EQ(read_file(log()), "---" + eol + "ts: 2025-03-14T13:05:09Z" + eol + "fonte: " + eol + "manchete: Olá" +
                                    eol + "resumo: " + eol + "sentimento: " + eol + "impacto: 5" + eol +
                                    "link: " + eol + eol + "[COTAÇÃO] 2025-03-14 13:05  5.12  5.14" + eol);
    EXPECT_EQ(journal->pending_rows(), 0u);
}

TEST_F(JournalTest, AppendsToAnExistingTextJournal) {
    write_file(log(), "earlier\n");
    auto journal = start(1h);
    journal->log_quote(Json::object());
    EXPECT_EQ(read_file(log()).substr(0, 8), "earlier\n");
    EXPECT_NE(read_file(log()).find("[COTAÇÃO]"), std::string::npos);
}

TEST_F(JournalTest, SwitchesAreIndependent) {
    auto journal = start(1h);
    journal->set_log_text(false);
    for (int n = 0; n < 10; ++n) journal->log_news(news(n));
    ASSERT_TRUE(wait_until([&] { return last_row_of(xlsx()) == 11 && journal->pending_rows() == 0; }));
    EXPECT_FALSE(fs::exists(log()));

    journal->set_log_text(true);
    journal->set_log_excel(false);
    for (int n = 0; n < 10; ++n) journal->log_news(news(n));
    EXPECT_EQ(journal->pending_rows(), 0u);
    EXPECT_NE(read_file(log()).find("manchete: n9"), std::string::npos);
}

TEST_F(JournalTest, TheTenthRowFlushesAtOnce) {
    auto journal = start(1h);
    for (int n = 0; n < 9; ++n) journal->log_news(news(n));
    journal->log_quote(Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":1,"cotacao_t5":2})"));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_FLUSHED) == 1; }));
    const Json rows = active_rows(xlsx());
    ASSERT_EQ(rows.size(), 11u) << "header and ten rows in one flush";
    EXPECT_EQ(rows[0][0], "ts");
    EXPECT_EQ(rows[9][2], "n8");
    EXPECT_EQ(rows[10][1], "Cotação");
}

// The flush comes no earlier than one interval after the writer started: a slow machine
// only makes it later, so this holds whatever the machine's speed.
TEST_F(JournalTest, FewerRowsWaitForTheInterval) {
    constexpr auto interval = 1500ms;
    const auto started = std::chrono::steady_clock::now();
    auto journal = start(interval);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_FLUSHED) == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, interval) << "the rows were written before the interval";
    EXPECT_EQ(last_row_of(xlsx()), 4u);
    EXPECT_EQ(journal->pending_rows(), 0u);
}

// A workbook that cannot be opened: flushes fail, every row waits, the file and the text
// journal are untouched by it, and the rows land once it is readable again.
TEST_F(JournalTest, RowsWaitWhileTheWorkbookCannotBeOpened) {
    const std::string broken = "PK\x03\x04 not really a zip";
    write_file(xlsx(), broken);
    auto journal = start(100ms);
    for (int n = 0; n < 600; ++n) journal->log_news(news(n));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_WAITING) > 0; }));
    ASSERT_TRUE(wait_until([&] { return journal->pending_rows() == 600; }));
    EXPECT_EQ(read_file(xlsx()), broken);
    EXPECT_EQ(count(STATUS_FLUSHED), 0u);
    EXPECT_NE(read_file(log()).find("manchete: n599"), std::string::npos);

    fs::rename(xlsx(), dir.file("broken.xlsx"));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_FLUSHED) == 1; }));
    const Json rows = active_rows(xlsx());
    ASSERT_EQ(rows.size(), 601u);
    for (int k = 0; k < 600; ++k) ASSERT_EQ(rows[k + 1][2], "n" + std::to_string(k)) << k;
    EXPECT_TRUE(wait_until([&] { return journal->pending_rows() == 0; }));
}

// A full disk (here the process's file size limit) that cuts an entry short takes it
// back: News.log never holds half an entry, and the next one that fits lands whole.
TEST_F(JournalTest, AnEntryCutShortIsTakenBack) {
    Journal journal(Options{log(), xlsx(), 1h});
    journal.set_log_excel(false);
    journal.log_news(news(1));
    const std::string first = read_file(log());
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
        const rlim_t room = first.size() + 10;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        journal.log_news(news(2));
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(log()), first);
    journal.log_news(news(3));
    const std::string both = read_file(log());
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.find("manchete: n3"), std::string::npos);
    EXPECT_EQ(both.find("manchete: n2"), std::string::npos);
}

TEST_F(JournalTest, CloseWritesWhatWaits) {
    EXPECT_TRUE(start(1h)->close(1s)) << "nothing waits";
    auto journal = start(1h);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    ASSERT_TRUE(journal->close(20s));
    EXPECT_EQ(last_row_of(xlsx()), 4u);
    EXPECT_EQ(journal->pending_rows(), 0u);
}

TEST_F(JournalTest, CloseLeavesAnUnwritableWorkbookAlone) {
    const std::string broken = "PK\x03\x04 not really a zip";
    write_file(xlsx(), broken);
    auto journal = start(1h);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    EXPECT_FALSE(journal->close(20s));
    EXPECT_EQ(read_file(xlsx()), broken);
    EXPECT_EQ(journal->pending_rows(), 3u);
}

TEST_F(JournalTest, RowsQueuedBeforeTheSwitchGoesOffAreStillWritten) {
    auto journal = start(1h);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    journal->set_log_excel(false);
    journal->log_news(news(3));
    ASSERT_TRUE(journal->close(20s));
    EXPECT_EQ(last_row_of(xlsx()), 4u);
}

#ifndef _WIN32
// A temporary file that is a pipe stands for a disk that has stalled: the writer's flush
// blocks on it until the test reads it, and then fails.
class StalledFlush {
  public:
    explicit StalledFlush(std::string path) : path_(std::move(path)) { EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0); }

    // Returns once the writer has begun writing its temporary file.
    void wait_for_writer() { fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); }

    // Lets the flush go on: takes all it writes, until it lets go of the file.
    void release() {
        if (fd_ < 0) wait_for_writer();
        char chunk[4096];
        while (::read(fd_, chunk, sizeof chunk) > 0) {}
        ::close(fd_);
        fd_ = -1;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// The close of the window: a flush in progress, rows queued behind it, the journal closed
// with one deadline: every row lands, within that deadline, and the close ends.
TEST_F(JournalTest, CloseWritesTheRowsQueuedBehindAFlushInProgress) {
    StalledFlush stall(xlsx() + ".tmp");
    auto journal = start(1h);
    for (int n = 0; n < 10; ++n) journal->log_news(news(n));
    stall.wait_for_writer();
    for (int n = 10; n < 15; ++n) journal->log_news(news(n));
    auto closed = std::async(std::launch::async, [&] { return journal->close(60s); });
    stall.release();
    ASSERT_EQ(closed.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(closed.get());
    const Json rows = active_rows(xlsx());
    ASSERT_EQ(rows.size(), 16u);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(rows[k + 1][2], "n" + std::to_string(k)) << k;
    EXPECT_FALSE(fs::exists(xlsx() + ".tmp"));
}

// A flush that never ends: close() gives up at its deadline, and the destructor after it
// does not wait again.
TEST_F(JournalTest, CloseNeverWaitsPastItsDeadline) {
    StalledFlush stall(xlsx() + ".tmp");
    // No status callback: the writer outlives this test's objects.
    auto journal = std::make_unique<Journal>(Options{log(), xlsx(), 1h});
    journal->init();
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    auto closed = std::async(std::launch::async, [&] {
        const bool all_written = journal->close(100ms);
        journal.reset();
        return all_written;
    });
    ASSERT_EQ(closed.wait_for(20s), std::future_status::ready) << "the close waited past its deadline";
    EXPECT_FALSE(closed.get());
    stall.release();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(xlsx() + ".tmp"); }));
}
#endif

TEST_F(JournalTest, DefaultsAreTheClientsOwn) {
    const Options options = default_options();
    EXPECT_EQ(fs::path(options.log_path).filename(), "News.log");
    EXPECT_EQ(fs::path(options.xlsx_path).filename(), "News.xlsx");
    EXPECT_EQ(options.flush_interval, 30s);
}

}  // namespace
}  // namespace ostrel::logger
