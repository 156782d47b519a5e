#pragma once
// The news journal: every news item and quote is appended at once to the text journal
// News.log, and in batches by a background writer to the workbook News.xlsx. Each file
// has its own switch. The client never reads either file back.
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "relay/records.h"
#include "storage/xlsx_sheet.h"

namespace ostrel::logger {

inline constexpr std::array<std::string_view, 7> XLSX_COLUMNS = {"ts",         "fonte",   "manchete", "resumo",
                                                                 "sentimento", "impacto", "link"};

// The two texts the writer reports after each flush.
inline constexpr std::string_view STATUS_FLUSHED = "xlsx ✓";
inline constexpr std::string_view STATUS_WAITING = "xlsx ⏳";

inline constexpr std::string_view LINE_END = platform::LINE_END;

// Called on the workbook writer's thread with one of the two status texts.
using StatusCallback = std::function<void(const std::string&)>;

// The text journal entry of a news item: "---", the seven labelled fields, an empty line.
std::string news_entry(const Json& item, std::string_view line_end = LINE_END);
// The text journal line of a quote: "[COTAÇÃO] 2025-03-14 13:05  5.12  5.14".
std::string quote_line(const feed::QuoteItem& item, std::string_view line_end = LINE_END);

// Workbook rows, one value per column of XLSX_COLUMNS.
xlsx::Row news_row(const Json& item);
xlsx::Row quote_row(const feed::QuoteItem& item);
xlsx::Row header_row();

// Rows that wait for a workbook that cannot be written (a full disk) are all kept up
// to this many (a few megabytes), so that what the log says waits is written later.
inline constexpr std::size_t WAITING_ROWS_MAX = 100'000;

struct Options {
    std::string log_path;   // News.log
    std::string xlsx_path;  // News.xlsx
    std::chrono::milliseconds flush_interval;
};

// News.log and News.xlsx in the data directory, flushed at least every 30 seconds.
Options default_options();
// The same beside the configuration file `config_path`, in its directory.
Options options_beside(const std::string& config_path);

class Journal {
  public:
    explicit Journal(Options options);
    // Closes the journal as close() does, within the deadline of an earlier close()
    // when there was one: it never waits past that deadline.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Stores the status callback and starts the workbook writer (once).
    void init(StatusCallback status_cb = nullptr);
    void set_log_text(bool enabled);
    void set_log_excel(bool enabled);
    // Journal one record; never fail. UI thread.
    void log_news(const feed::NewsItem& item);
    void log_quote(const feed::QuoteItem& item);
    // Stops the writer: it writes every row that waits (queued or buffered), whatever the
    // batch rules say, in one last flush, then ends. Waits for that until `limit` has
    // passed, and never longer, whatever state the workbook is in. True when every row
    // reached the workbook. For the window's close: rows still waiting would otherwise
    // end with the process.
    bool close(std::chrono::milliseconds limit = std::chrono::seconds(3));
    // Rows queued or buffered, not yet in the workbook.
    std::size_t pending_rows() const;

    const Options& options() const { return options_; }

    struct State;

  private:
    void write_text(const std::string& text) const;
    // Writes a record's text line and queues its row, each only when that journal is on.
    void log_record(const std::function<std::string()>& text, const std::function<xlsx::Row()>& row);

    Options options_;
    std::shared_ptr<State> state_;
};

}  // namespace ostrel::logger
