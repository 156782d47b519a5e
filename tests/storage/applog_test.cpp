/*
 * Tests the diagnostic log: the record format, exception details on the following line,
 * written-out control characters, size-based rotation, the path taken from the environment, the
 * console writer on standard output, and the fallback when the file cannot be opened. Each test
 * points the log at a temporary file through setup_with or setup, then writes through named
 * loggers from get() and reads the file back. The last tests check that a worker thread spawned by
 * spawn_daemon and the body run by run_entry leave error records when they throw.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <regex>
#include <sstream>

#include "storage/applog.h"
#include "storage/daemon.h"
#include "support/test_support.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace ostrel::applog {
namespace {

using testing::read_file;
using testing::TempDir;

// Splits on newlines with no empty entry after a final newline, so the count equals records plus
// detail lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Level names are padded to seven characters and CRITICAL overflows by one; the time stamp has
// second precision. The debug record falls below the threshold, so four of the five calls appear.
TEST(DiagnosticLog, LinesHaveTheExactFormat) {
    TempDir dir;
    const std::string path = dir.file("ostrel.log");
    setup_with(path, false);
    get("ostrel.client")->info("==== OstrelMonitor {} iniciado ====", "2.1.14");
    get("ostrel.client.feed")->warn("claim_device falhou (rede)");
    get("ostrel.client.feed")->debug("fetch_version falhou");
    get("ostrel.client.update")->error("falhou");
    get("root")->critical("Exceção não tratada");

    const auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 4u) << "debug records are dropped";
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
    const std::string expected[] = {
        stamp + R"( \| INFO    \| ostrel\.client \| ==== OstrelMonitor 2\.1\.14 iniciado ====)",
        stamp + R"( \| WARNING \| ostrel\.client\.feed \| claim_device falhou \(rede\))",
        stamp + R"( \| ERROR   \| ostrel\.client\.update \| falhou)",
        stamp + R"( \| CRITICAL \| root \| Exceção não tratada)",
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
    }
}

// log_exception writes the message at the given level, then a line with the exception's type name
// and its what() text.
TEST(DiagnosticLog, ErrorDetailsFollowOnTheNextLine) {
    TempDir dir;
    const std::string path = dir.file("ostrel.log");
    setup_with(path, false);
    try {
        throw std::runtime_error("conexão recusada");
    } catch (...) {
        log_exception("ostrel.client.feed", spdlog::level::warn, "fetch_article falhou (rede)",
                      std::current_exception());
    }
    const auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("| WARNING | ostrel.client.feed | fetch_article falhou (rede)"), std::string::npos);
    EXPECT_EQ(lines[1], "std::runtime_error: conexão recusada");
}

// A message or an error carrying outside text (a refused address, a reply body) stays one
// record: its line breaks cannot forge another.
TEST(DiagnosticLog, ControlCharactersFromOutsideAreWrittenOut) {
    TempDir dir;
    const std::string path = dir.file("ostrel.log");
    setup_with(path, false);
    // The text carries a line break, a fake record, a carriage return and an escape sequence. All
    // of them must come out inside a single line as written-out escapes.
    const std::string forged = "https://x.example/\n2026-01-01 00:00:00 | CRITICAL | root | forjado\r\x1b[2J";
    get("ostrel.client.feed")->warn("Endereço recusado (não é http/https): {}", forged);
    try {
        throw std::runtime_error("HTTP 500: erro\ninterno\u2028fim");
    } catch (...) {
        log_exception("ostrel.client.feed", spdlog::level::warn, "busca\nfalhou", std::current_exception());
    }
    const auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u) << read_file(path);
    EXPECT_NE(lines[0].find("| WARNING | ostrel.client.feed | Endereço recusado (não é http/https): "
                            "https://x.example/\\n2026-01-01 00:00:00 | CRITICAL | root | forjado\\r\\x1B[2J"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("| ostrel.client.feed | busca\\nfalhou"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "std::runtime_error: HTTP 500: erro\\ninterno\\u{2028}fim");
}

TEST(DiagnosticLog, EscapeControlsWritesOutOnlyControls) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Petróleo sobe 3% — \"ação\" C:\\dir", "Petróleo sobe 3% — \"ação\" C:\\\\dir"},
        {"falso\\nregistro", "falso\\\\nregistro"},  // a backslash cannot forge a written-out control
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
        {"\xc2\x85|\xc2\x9f|\xc2\xa0", "\\u{0085}|\\u{009F}|\xc2\xa0"},  // NEL and APC; NBSP kept
        {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa", "\\u{2028}\\u{2029}\\u{202A}"},
        // Direction controls that would show a line in another order than it is written.
        {"a\xe2\x80\xae" "b\xe2\x81\xa6" "c\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
         "a\\u{202E}b\\u{2066}c\\u{2069}\\u{200F}\\u{061C}"},
        {"\xe2\x80\x94\xe2\x80\xaf\xe2\x81\xaa", "\xe2\x80\x94\xe2\x80\xaf\xe2\x81\xaa"},  // dash, narrow space, U+206A kept
        {"\xff\xc2", "\xff\xc2"},  // invalid bytes and a cut sequence kept as they are
    };
    for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text), c.expected) << c.text;
}

// 8200 records of about a thousand bytes rotate far enough that the first record is gone from
// every file. Each file stays under MAX_BYTES, and the last record is in the current file.
TEST(DiagnosticLog, RotationKeepsExactlyFourFiles) {
    TempDir dir;
    const std::string path = dir.file("ostrel.log");
    setup_with(path, false);
    get("ostrel.client")->info("first record");
    const std::string filler(1000, 'x');
    for (int i = 0; i < 8200; ++i) get("ostrel.client")->info("{} {}", i, filler);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_LT(fs::file_size(entry.path()), MAX_BYTES);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ostrel.log", "ostrel.log.1", "ostrel.log.2", "ostrel.log.3"}));
    for (const auto& name : names) {
        EXPECT_EQ(read_file(dir.file(name)).find("first record"), std::string::npos);
    }
    EXPECT_NE(read_file(path).find(" 8199 "), std::string::npos);
}

// The variable is trimmed. A blank value is ignored, and the file then goes under the data
// directory. Both variables are unset afterwards because they change the whole process.
TEST(DiagnosticLog, PathComesFromTheEnvironmentUnlessBlank) {
    setenv("OSTREL_LOG_FILE", "  /tmp/x/custom.log ", 1);
    EXPECT_EQ(log_path(), "/tmp/x/custom.log");
    setenv("OSTREL_LOG_FILE", "   ", 1);
    setenv("OSTREL_DATA_DIR", "/tmp/ostrel-data", 1);
    EXPECT_EQ(log_path(), "/tmp/ostrel-data/ostrel.log");
    unsetenv("OSTREL_LOG_FILE");
    unsetenv("OSTREL_DATA_DIR");
}

// A service manager or CI reads the console writer through a pipe; a process without
// a standard output has none.
TEST(DiagnosticLog, TheConsoleWriterIsAttachedWheneverThereIsAStandardOutput) {
    TempDir dir;
    setenv("OSTREL_LOG_FILE", dir.file("ostrel.log").c_str(), 1);
    // Flushes stdio before fd 1 is swapped, so buffered output does not land in the pipe.
    std::fflush(stdout);
    // Copy of the real standard output, restored once the checks are done.
    const int saved = ::dup(STDOUT_FILENO);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
    const bool with_pipe = has_stdout();
    setup();
    get("ostrel.client")->info("pela pipe");
    flush();
    ::close(STDOUT_FILENO);
    const bool without = has_stdout();  // nothing may open a file while fd 1 is free
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    unsetenv("OSTREL_LOG_FILE");
    // One 4096-byte read is enough for the single record; a failing read yields an empty string
    // rather than a negative size.
    std::string piped(1 << 12, '\0');
    piped.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(pipe_fds[0], piped.data(), piped.size()))));
    ::close(pipe_fds[0]);
    EXPECT_TRUE(with_pipe);
    EXPECT_FALSE(without);
    EXPECT_NE(piped.find("| INFO    | ostrel.client | pela pipe"), std::string::npos) << piped;
    EXPECT_NE(read_file(dir.file("ostrel.log")).find("pela pipe"), std::string::npos);
}

// Setup and logging must not throw when the directory does not exist.
TEST(DiagnosticLog, UnwritablePathRunsWithoutAFile) {
    EXPECT_NO_THROW(setup_with("/nonexistent-dir/ostrel.log", false));
    EXPECT_NO_THROW(get("ostrel.client")->info("goes nowhere"));
}

TEST(WorkerHook, AFailingWorkerLeavesOneErrorRecordNamingIt) {
    TempDir dir;
    const std::string path = dir.file("ostrel.log");
    setup_with(path, false);
    // The first worker throws. Waiting on the second worker's flag and on the exception line
    // bounds the check, and the log must then hold exactly the error record naming the thread and
    // the exception line.
    spawn_daemon("busca", [] { throw std::runtime_error("boom"); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    spawn_daemon("seguinte", [done] { *done = true; });
    ASSERT_TRUE(testing::wait_until(
        [&] { return *done && read_file(path).find("std::runtime_error: boom") != std::string::npos; }));
    const auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("| ERROR   | root | Exceção não tratada na thread busca"), std::string::npos);
}

}  // namespace
}  // namespace ostrel::applog

#include "app/entry.h"
#include "i18n/i18n.h"

namespace ostrel {
namespace {

// run_entry returns 1 when the body throws and returns the body's value otherwise. The fatal
// message uses the language active when it is written, English here, and is followed by the
// exception line.
TEST(ProcessEntry, AnErrorEscapingTheBodyIsLoggedAsFatalInTheActiveLanguage) {
    testing::TempDir dir;
    const std::string path = dir.file("ostrel.log");
    applog::setup_with(path, false);
    i18n::set_language("en");
    EXPECT_EQ(run_entry([]() -> int { throw std::logic_error("no window"); }), 1);
    i18n::set_language("pt");
    EXPECT_EQ(run_entry([] { return 0; }), 0);
    const std::string log = testing::read_file(path);
    EXPECT_NE(log.find("| ERROR   | ostrel.client | Fatal app failure\nstd::logic_error: no window\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace ostrel
