// The journal as a whole: both files, the switches, the writer's batching, failing
// flushes and the flush at close.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "storage/journal.h"
#include "storage/xlsx_reader.h"

namespace ostrel::logger {
namespace {

using namespace std::chrono_literals;
using ostrel::testing::active_rows;
using ostrel::testing::last_row_of;
using ostrel::testing::read_file;
using ostrel::testing::TempDir;
using ostrel::testing::wait_until;
using ostrel::testing::write_file;
namespace fs = std::filesystem;

// Builds a news record whose hash, headline and link all carry n. n % 101 keeps "impacto" within 0
// to 100.
Json news(int n) {
    return Json{{"hash", "h" + std::to_string(n)}, {"ts", "2025-03-14T13:05:09Z"}, {"fonte", "Valor"},
                {"manchete", "n" + std::to_string(n)}, {"sentimento", "neutro"}, {"impacto", n % 101},
                {"link", "https://x.example/" + std::to_string(n)}};
}

// Each test gets its own scratch directory. statuses collects every text the journal reports
// through the init callback, and mutex guards it because tests poll it while the journal may still
// be reporting.
class JournalTest : public ::testing::Test {
protected:
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> statuses;

    // interval is the workbook flush interval. With 1h, only a full batch of ten rows or
    // flush_pending writes the workbook within a test.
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
    // A news record becomes one "key: value" line per field after a "---" line, with absent fields
    // written empty, and ends with a blank line. A quote becomes one "[COTAÇÃO]" line with the
    // timestamp shown as date and minutes.
    EXPECT_EQ(read_file(log()), "---" + eol + "ts: 2025-03-14T13:05:09Z" + eol + "fonte: " + eol + "manchete: Olá" +
                                    eol + "resumo: " + eol + "sentimento: " + eol + "impacto: 5" + eol + "link: " +
                                    eol + eol + "[COTAÇÃO] 2025-03-14 13:05  5.12  5.14" + eol);
    // With the workbook switch off, nothing is queued for it.
    EXPECT_EQ(journal->pending_rows(), 0u);
}

TEST_F(JournalTest, AppendsToAnExistingTextJournal) {
    write_file(log(), "earlier\n");
    auto journal = start(1h);
    // An empty quote object still writes a line, appended after the existing content rather than
    // replacing it.
    journal->log_quote(Json::object());
    EXPECT_EQ(read_file(log()).substr(0, 8), "earlier\n");
    EXPECT_NE(read_file(log()).find("[COTAÇÃO]"), std::string::npos);
}

TEST_F(JournalTest, SwitchesAreIndependent) {
    auto journal = start(1h);
    journal->set_log_text(false);
    for (int n = 0; n < 10; ++n) journal->log_news(news(n));
    // Last row 11 is the header plus the ten news rows. With the text switch off, no text file is
    // created.
    ASSERT_TRUE(wait_until([&] { return last_row_of(xlsx()) == 11 && journal->pending_rows() == 0; }));
    EXPECT_FALSE(fs::exists(log()));

    journal->set_log_text(true);
    journal->set_log_excel(false);
    for (int n = 0; n < 10; ++n) journal->log_news(news(n));
    // With the workbook switch off, new records never reach the queue.
    EXPECT_EQ(journal->pending_rows(), 0u);
    EXPECT_NE(read_file(log()).find("manchete: n9"), std::string::npos);
}

TEST_F(JournalTest, TheTenthRowFlushesAtOnce) {
    auto journal = start(1h);
    // Nine news rows plus one quote make ten rows, which flush at once despite the one-hour
    // interval.
    for (int n = 0; n < 9; ++n) journal->log_news(news(n));
    journal->log_quote(Json::parse(R"({"ts":"2025-03-14T13:05:09Z","cotacao_t0":1,"cotacao_t5":2})"));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_FLUSHED) == 1; }));
    const Json rows = active_rows(xlsx());
    ASSERT_EQ(rows.size(), 11u) << "header and ten rows in one flush";
    EXPECT_EQ(rows[0][0], "ts");
    // Row 9 is the ninth data row, so its third column holds headline "n8". Row 10 is the quote,
    // labelled "Cotação" in column two.
    EXPECT_EQ(rows[9][2], "n8");
    EXPECT_EQ(rows[10][1], "Cotação");
}

TEST_F(JournalTest, FewerRowsWaitForTheInterval) {
    auto journal = start(300ms);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    // Three rows stay below the batch size, so they are written only when the 300 ms interval
    // passes: header plus three gives last row 4.
    EXPECT_TRUE(wait_until([&] { return last_row_of(xlsx()) == 4 && count(STATUS_FLUSHED) == 1; }));
}

// A workbook that cannot be opened: flushes fail, the newest 500 rows wait, the file and
// the text journal are untouched by it, and the rows land once it is readable again.
TEST_F(JournalTest, RowsWaitWhileTheWorkbookCannotBeOpened) {
    const std::string broken = "PK\x03\x04 not really a zip";
    write_file(xlsx(), broken);
    auto journal = start(100ms);
    // Of 600 rows queued while flushes fail, only the newest 500 stay pending.
    for (int n = 0; n < 600; ++n) journal->log_news(news(n));
    ASSERT_TRUE(wait_until([&] { return journal->pending_rows() == 500 && count(STATUS_WAITING) > 0; }));
    EXPECT_EQ(read_file(xlsx()), broken);
    EXPECT_EQ(count(STATUS_FLUSHED), 0u);
    EXPECT_NE(read_file(log()).find("manchete: n599"), std::string::npos);
    // Explicit flushing fails in the same way and leaves the unreadable file untouched.
    EXPECT_FALSE(journal->flush_pending(200ms));
    EXPECT_EQ(read_file(xlsx()), broken);

    // Moving the unreadable file away lets the next timed flush create a new workbook.
    fs::rename(xlsx(), dir.file("broken.xlsx"));
    ASSERT_TRUE(wait_until([&] { return count(STATUS_FLUSHED) == 1; }));
    const Json rows = active_rows(xlsx());
    ASSERT_EQ(rows.size(), 501u);
    // Data row k holds "n(100 + k)", so the 100 oldest rows (n0 to n99) were dropped and the order
    // was kept.
    for (int k = 0; k < 500; ++k) ASSERT_EQ(rows[k + 1][2], "n" + std::to_string(100 + k)) << k;
    EXPECT_TRUE(wait_until([&] { return journal->pending_rows() == 0; }));
}

TEST_F(JournalTest, FlushPendingWritesWhatWaits) {
    auto journal = start(1h);
    // With nothing queued, flush_pending returns true at once.
    EXPECT_TRUE(journal->flush_pending(1s)) << "nothing waits";
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    ASSERT_TRUE(journal->flush_pending(20s));
    EXPECT_EQ(last_row_of(xlsx()), 4u);
    EXPECT_EQ(journal->pending_rows(), 0u);
}

TEST_F(JournalTest, RowsQueuedBeforeTheSwitchGoesOffAreStillWritten) {
    auto journal = start(1h);
    for (int n = 0; n < 3; ++n) journal->log_news(news(n));
    journal->set_log_excel(false);
    journal->log_news(news(3));
    ASSERT_TRUE(journal->flush_pending(20s));
    // The three rows queued before the switch went off are written, and the record logged after it
    // is not: header plus three gives last row 4.
    EXPECT_EQ(last_row_of(xlsx()), 4u);
}

TEST_F(JournalTest, DefaultsAreTheClientsOwn) {
    const Options options = default_options();
    EXPECT_EQ(fs::path(options.log_path).filename(), "News.log");
    EXPECT_EQ(fs::path(options.xlsx_path).filename(), "News.xlsx");
    // The defaults name the two journal files and flush every 30 seconds.
    EXPECT_EQ(options.flush_interval, 30s);
}

}  // namespace
}  // namespace ostrel::logger
