/*
 * Implements the shared test helpers: a scratch directory with a random unique name that is
 * removed with all its contents, a polling wait, binary whole-file read and write, a language
 * guard and a holidays reply for today's local date.
 */
#include "support/test_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "i18n/i18n.h"
#include "util/iso_time.h"

namespace fs = std::filesystem;

namespace ostrel::testing {

TempDir::TempDir() {
    std::random_device rd;
    // Up to 100 random names; create_directory returns false for a name already taken, so a clash
    // just tries another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("ostrel-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the directory first, in case a test took them away, then
    // removes everything; errors are ignored.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    // Truncates an existing file, so the file holds exactly `content`; an empty string leaves an
    // empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

LangGuard::LangGuard(std::string_view lang) { i18n::set_language(lang); }

// Always restores "pt", whatever language was set before.
LangGuard::~LangGuard() { i18n::set_language("pt"); }

Json holiday_today_reply() {
    const std::string today = iso_time::format_date(iso_time::local_date(iso_time::now()));
    return Json{{"today", today},
                {"holidays", Json::array({{{"date", today},
                                           {"name", "Tiradentes"},
                                           {"country", "BR"},
                                           {"market", "B3"},
                                           {"market_closed", true}}})}};
}

}  // namespace ostrel::testing
