#include "journal/journal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "storage/applog.h"
#include "storage/daemon.h"
#include "storage/paths.h"
#include "storage/xlsx.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel::logger {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FLUSH_EVERY = 10;
constexpr std::chrono::seconds FLUSH_INTERVAL{30};

#ifdef _WIN32
void append_file(const std::string& path, const std::string& text) {
    std::ofstream out(platform::fs_path(path), std::ios::binary | std::ios::app);
    out.rdbuf()->pubsetbuf(nullptr, 0);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
#else
// One write() per entry, so entries from this process never interleave. An entry cut
// short (a full disk, a size limit) is taken back: the file never holds half an entry.
void append_file(const std::string& path, const std::string& text) {
    const int fd = platform::open_private(path, platform::PrivateOpen::append);
    if (fd < 0) return;
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > 0 && done < text.size() && sized) [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    ::close(fd);
}
#endif

}  // namespace

// Shared by the callers and the writer thread, which keeps it alive past the Journal.
struct Journal::State {
    explicit State(Options o) : options(std::move(o)) {}

    const Options options;
    std::atomic<bool> text_on{true};
    std::atomic<bool> excel_on{true};

    std::mutex mutex;
    std::condition_variable wake;      // the writer waits on it
    std::condition_variable progress;  // close() waits on it
    std::deque<xlsx::Row> queue;
    std::size_t buffered = 0;  // rows in the writer's buffer
    bool started = false;
    bool running = false;
    bool stop = false;
    std::optional<Clock::time_point> close_deadline;  // set by the first close()
    StatusCallback status_cb;
};

namespace {

void report(const Journal::State& state, std::string_view text) {
    if (state.status_cb) state.status_cb(std::string(text));
}

bool flush_rows(const Journal::State& state, const std::vector<xlsx::Row>& rows, bool was_failing) {
    std::string error;
    std::string rolled_to;
    xlsx::FileOptions options;
    options.rolled_to = &rolled_to;
    const bool ok = xlsx::append_to_file(state.options.xlsx_path, rows, {header_row()}, &error, options);
    if (!ok && !was_failing) {
        applog::get("ostrel.client")->warn("Não foi possível gravar o arquivo Excel (as linhas aguardam): {}", error);
    }
    if (!rolled_to.empty()) {
        applog::get("ostrel.client")
            ->info("Arquivo Excel cheio, guardado como {}; as linhas seguem em um novo", rolled_to);
    }
    return ok;
}

// Past WAITING_ROWS_MAX the oldest rows go, and the log says how many.
void keep_newest(std::vector<xlsx::Row>& buffer) {
    if (buffer.size() <= WAITING_ROWS_MAX) return;
    const std::size_t dropped = buffer.size() - WAITING_ROWS_MAX;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dropped));
    applog::get("ostrel.client")
        ->warn("Arquivo Excel sem gravar há muito tempo: {} linhas mais antigas descartadas (seguem no News.log)",
               dropped);
}

// The workbook writer: batches rows and flushes them by the rules of FLUSH_EVERY and the
// flush interval; while flushes fail, the rows wait (the newest WAITING_ROWS_MAX) and every wake
// retries. When told to stop, it writes whatever waits in one last flush and ends.
void run_writer(const std::shared_ptr<Journal::State>& state) {
    const auto interval = state->options.flush_interval;
    std::vector<xlsx::Row> buffer;
    auto last_flush = Clock::now();
    bool failing = false;
    std::unique_lock lock(state->mutex);
    while (true) {
        const auto now = Clock::now();
        const auto deadline = !buffer.empty() && last_flush + interval > now ? last_flush + interval : now + interval;
        state->wake.wait_until(lock, deadline, [&] { return state->stop || !state->queue.empty(); });
        while (!state->queue.empty()) {
            buffer.push_back(std::move(state->queue.front()));
            state->queue.pop_front();
        }
        if (failing) keep_newest(buffer);
        state->buffered = buffer.size();
        const bool stopping = state->stop;
        const bool due =
            buffer.size() >= FLUSH_EVERY || (!buffer.empty() && (stopping || Clock::now() - last_flush >= interval));
        if (due) {
            lock.unlock();
            const bool ok = flush_rows(*state, buffer, failing);
            report(*state, ok ? STATUS_FLUSHED : STATUS_WAITING);
            lock.lock();
            if (ok) {
                buffer.clear();
                last_flush = Clock::now();
            } else {
                keep_newest(buffer);
            }
            failing = !ok;
            state->buffered = buffer.size();
        }
        // A stop that comes during a flush is seen on the next pass, which writes the rows
        // queued meanwhile.
        if (stopping) break;
    }
    state->running = false;
    state->progress.notify_all();
}

}  // namespace

Options default_options() {
    return {paths::data_file("News.log"), paths::data_file("News.xlsx"),
            std::chrono::duration_cast<std::chrono::milliseconds>(FLUSH_INTERVAL)};
}

Options options_beside(const std::string& config_path) {
    Options options = default_options();
    const auto dir = platform::fs_path(config_path).parent_path();
    options.log_path = platform::path_text(dir / "News.log");
    options.xlsx_path = platform::path_text(dir / "News.xlsx");
    return options;
}

Journal::Journal(Options options) : options_(options), state_(std::make_shared<State>(std::move(options))) {}

Journal::~Journal() { close(); }

void Journal::init(StatusCallback status_cb) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return;
        state_->started = true;
        state_->running = true;
        state_->status_cb = std::move(status_cb);
    }
    spawn_daemon("xlsx-writer", [state = state_] {
        try {
            run_writer(state);
        } catch (...) {
            std::lock_guard lock(state->mutex);
            state->running = false;
            state->progress.notify_all();
            throw;
        }
    });
}

void Journal::set_log_text(bool enabled) { state_->text_on = enabled; }

void Journal::set_log_excel(bool enabled) { state_->excel_on = enabled; }

void Journal::write_text(const std::string& text) const { append_file(options_.log_path, text); }

void Journal::log_news(const feed::NewsItem& item) {
    log_record([&] { return news_entry(item.raw); }, [&] { return news_row(item.raw); });
}

void Journal::log_quote(const feed::QuoteItem& item) {
    log_record([&] { return quote_line(item); }, [&] { return quote_row(item); });
}

void Journal::log_record(const std::function<std::string()>& text, const std::function<xlsx::Row()>& row) {
    try {
        if (state_->text_on) write_text(text());
        if (state_->excel_on) {
            std::lock_guard lock(state_->mutex);
            state_->queue.push_back(row());
            state_->wake.notify_one();
        }
    } catch (...) {
        // Journalling never fails its caller; the record is lost.
    }
}

bool Journal::close(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    const auto deadline = Clock::now() + limit;
    if (!state_->close_deadline || deadline < *state_->close_deadline) state_->close_deadline = deadline;
    state_->stop = true;
    state_->wake.notify_all();
    state_->progress.wait_until(lock, *state_->close_deadline, [&] { return !state_->running; });
    return !state_->running && state_->queue.empty() && state_->buffered == 0;
}

std::size_t Journal::pending_rows() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size() + state_->buffered;
}

}  // namespace ostrel::logger
