/*
 * Formats spdlog records into one-line text and writes them to a size-rotated log file and,
 * optionally, to standard output. setup_with fills a never-destroyed registry with the sinks and
 * installs a terminate hook. get then builds each named logger from the sinks present at that
 * moment. log_exception sets a thread-local flag that tells format_record to keep the line break
 * it placed between a message and its exception description, instead of escaping it.
 */
#include "storage/applog.h"

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <filesystem>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "storage/paths.h"
#include "util/iso_time.h"
#include "util/text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ostrel::applog {

namespace {

// Trace folds into DEBUG, and names are padded to seven characters so the columns after them line
// up; CRITICAL, at eight, is one wider.
const char* level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug: return "DEBUG  ";
        case spdlog::level::info: return "INFO   ";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR  ";
        case spdlog::level::critical: return "CRITICAL";
        default: return "NOTSET ";
    }
}

// Set while log_exception writes its record, whose one line break it placed itself.
thread_local bool g_details_record = false;

std::string format_record(const spdlog::details::log_msg& msg) {
    std::time_t secs = std::chrono::system_clock::to_time_t(msg.time);
    // A time the calendar conversion rejects is stamped from a zeroed tm rather than failing the
    // record.
    const std::tm local = iso_time::local_calendar(secs).value_or(std::tm{});
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line;
    line.reserve(64 + msg.payload.size());
    line += stamp;
    line += " | ";
    line += level_name(msg.level);
    line += " | ";
    line.append(msg.logger_name.data(), msg.logger_name.size());
    line += " | ";
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    // log_exception has already escaped both of its parts, so escaping again would turn its one
    // intended line break into escape text.
    if (g_details_record) {
        line.append(payload);
    } else {
        line += escape_controls(payload);  // text from outside never starts a line of its own
    }
    line += '\n';
    return line;
}

// The log file opened for appending: owner-only and never through a link on POSIX,
// where the log's descriptor is not handed to a started process either.
std::FILE* open_append(const std::string& path) {
#ifdef _WIN32
    return platform::open_stdio(path, "ab");
#else
    const int fd = platform::open_private(path, platform::PrivateOpen::append);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "ab");
    // When fdopen fails, the descriptor is closed here, since no FILE took ownership of it.
    if (file == nullptr) ::close(fd);
    return file;
#endif
}

// Appends to `path`; before a record that would take a non-empty file to MAX_BYTES or
// more, shifts ostrel.log → .1 → .2 → .3 (the oldest is deleted).
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit RotatingFileSink(std::string path) : path_(std::move(path)) {
        open();
        // setup_with catches this and carries on without a file sink.
        if (file_ == nullptr) throw std::runtime_error("cannot open log file");
    }
    ~RotatingFileSink() override {
        if (file_ != nullptr) std::fclose(file_);
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = format_record(msg);
        // The check runs before the write. For example, with size_ at 1,999,950 and a 60-byte
        // line, 2,000,010 ≥ 2,000,000, so the file rotates and the line starts the fresh file.
        // Because of the size_ > 0 test, a single oversized record is still written to an empty
        // file.
        if (size_ > 0 && size_ + line.size() >= MAX_BYTES) rotate();
        // If the reopen after a rotation failed, the record is dropped. size_ keeps its old value,
        // so the next record runs rotate again, and that retries the open.
        if (file_ == nullptr) return;
        // Only a complete write is counted, so size_ tracks the bytes really appended.
        if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
        std::fflush(file_);
    }
    void flush_() override {
        if (file_ != nullptr) std::fflush(file_);
    }

  private:
    void open() {
        file_ = open_append(path_);
        if (file_ == nullptr) return;
        std::error_code ec;
        auto size = fs::file_size(platform::fs_path(path_), ec);
        // Counting from the existing size lets an appended-to file rotate at the same threshold as
        // a new one; an unreadable size counts as 0.
        size_ = ec ? 0 : static_cast<size_t>(size);
    }

    void rotate() {
        // The live file is closed before the renames so it is not held open while it moves.
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        const auto backup = [this](int n) { return platform::fs_path(path_ + "." + std::to_string(n)); };
        // The oldest is removed first to free its name. With three backups, .3 is deleted, .2→.3,
        // .1→.2, then the log→.1. Each step's error is ignored, so a missing backup skips nothing
        // else.
        fs::remove(backup(BACKUP_COUNT), ec);
        for (int i = BACKUP_COUNT - 1; i >= 1; --i) {
            if (fs::exists(backup(i), ec)) fs::rename(backup(i), backup(i + 1), ec);
        }
        fs::rename(platform::fs_path(path_), backup(1), ec);
        open();
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    size_t size_ = 0;
};

class StdoutSink final : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = format_record(msg);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    void flush_() override { std::fflush(stdout); }
};

// The sinks and the named loggers. It is never destroyed, and the loggers live in it rather
// than in spdlog's registry, which is torn down at exit while a worker may still be logging.
struct Registry {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks;
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
    static auto* r = new Registry();  // outlives every thread that may still log
    return *r;
}

}  // namespace

bool has_stdout() {
#ifdef _WIN32
    const int fd = _fileno(stdout);
    if (fd < 0) return false;
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;  // -2: a GUI process without a console
#else
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
}

namespace {

// Logs the exception in flight, if any, as critical under "root". A terminate without one still
// flushes, and every path ends in abort.
void on_terminate() {
    if (auto error = std::current_exception()) {
        log_exception("root", spdlog::level::critical, "Exceção não tratada", error);
    }
    flush();
    std::abort();
}

}  // namespace

std::string log_path() {
    const char* value = std::getenv("OSTREL_LOG_FILE");
    if (value != nullptr) {
        std::string_view trimmed = trim(value);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return paths::data_file("ostrel.log");
}

std::string setup() { return setup_with(log_path(), has_stdout()); }

std::string setup_with(const std::string& path, bool to_stdout) {
    try {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // A second call replaces the earlier sinks rather than adding to them.
        r.sinks.clear();
        try {
            r.sinks.push_back(std::make_shared<RotatingFileSink>(path));
        } catch (...) {
            // No file log: the client runs on without one.
        }
        if (to_stdout) r.sinks.push_back(std::make_shared<StdoutSink>());
        // Loggers already handed out keep the sink list they were built with; only later get calls
        // see the new sinks.
        r.loggers.clear();
        std::set_terminate(on_terminate);
    } catch (...) {
        // Logging never stops the client.
    }
    // The path is returned even when its file sink could not be opened.
    return path;
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto existing = r.loggers.find(name); existing != r.loggers.end()) return existing->second;
    // The logger copies the current sinks, so a logger created before setup_with has none.
    auto logger = std::make_shared<spdlog::logger>(name, r.sinks.begin(), r.sinks.end());
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    r.loggers.emplace(name, logger);
    return logger;
}

std::string describe(std::exception_ptr error) {
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        // __cxa_demangle allocates the name with malloc; status 0 means success, otherwise the
        // mangled name is used, and free on a null pointer does nothing.
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string type = status == 0 && name != nullptr ? name : typeid(e).name();
        std::free(name);
        return type + ": " + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void log_exception(const std::string& logger, spdlog::level::level_enum level, const std::string& message,
                   std::exception_ptr error) {
    try {
        // The message and the description are escaped separately, and the only raw '\n' is the one
        // joining them.
        std::string text = escape_controls(message);
        if (error) text += "\n" + escape_controls(describe(error));
        // The flag is thread-local, so records logged meanwhile by other threads are still
        // escaped.
        g_details_record = true;
        get(logger)->log(level, "{}", text);
        g_details_record = false;
    } catch (...) {
        // Cleared on a throw too, or this thread's later records would be written unescaped.
        g_details_record = false;
        // Write errors while logging are absorbed.
    }
}

void flush() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Each sink's flush is guarded so one failing sink does not stop the rest.
    for (auto& sink : r.sinks) {
        try {
            sink->flush();
        } catch (...) {}
    }
}

}  // namespace ostrel::applog
