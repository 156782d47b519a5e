#pragma once
// Diagnostic log: one rotating UTF-8 file (ostrel.log, three backups) plus standard
// output when it is a terminal. Every line reads
//   "2025-03-14 09:05:00 | INFO    | ostrel.client | message"
// and an error's details follow on the next line. Control characters of a message and of
// the details are written out (escape_controls), so a text from outside (an address, a
// reply body) can neither break a record nor forge one.
#include <spdlog/logger.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace ostrel::applog {

inline constexpr std::size_t MAX_BYTES = 2'000'000;
inline constexpr int BACKUP_COUNT = 3;

// $OSTREL_LOG_FILE (trimmed) when it holds more than blanks, else ostrel.log in the
// data directory.
std::string log_path();

// Configures logging for the process (file writer, a console writer whenever the
// process has a standard output: terminal, pipe or file, INFO level) and installs the
// main-thread hook. Returns the log file path. Never throws.
std::string setup();

// Whether the process has a standard output to write to.
bool has_stdout();

// Same, with an explicit file path and terminal choice (tests).
std::string setup_with(const std::string& path, bool to_stdout);

// The named logger ("ostrel.client", "ostrel.client.feed", "ostrel.client.update",
// "root"), writing to the process's writers.
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Logs `message` with the description of `error` on the following line.
void log_exception(const std::string& logger, spdlog::level::level_enum level, const std::string& message,
                   std::exception_ptr error);

// Description of an exception: its type and text.
std::string describe(std::exception_ptr error);

// Writes pending records to disk (before a fast process exit).
void flush();

}  // namespace ostrel::applog
