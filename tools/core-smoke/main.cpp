// ostrel-core-smoke: the Qt-free core alone, as a console program, against a relay:
// signs in with a feed token (device id, claim, account), keeps the stream open until
// `count` items arrived, journals each to News.log and News.xlsx in `data_dir`, closes
// the journal and prints what it saw. Exit status 0 when all of that worked. Built for
// Windows before the toolkit is there (scripts/build-windows.sh core) and run under Wine.
//
// Usage: ostrel-core-smoke RELAY_URL TOKEN DATA_DIR COUNT
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

#include "journal/journal.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "relay/stream.h"

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<feed::FeedEvent> events;
};

int run(const std::string& relay, const std::string& token, const fs::path& data, int count) {
    feed::Credentials creds{token, feed::new_device_id(), ""};
    creds.jwt = feed::exchange_magic_for_jwt(relay, token);
    const std::string claim = feed::claim_device(relay, creds);
    std::printf("claim: %s\n", claim.c_str());
    if (claim != "ok") return 1;
    const auto me = feed::fetch_me(relay, creds);
    std::printf("account: %s\n", me ? me->dump().c_str() : "(none)");
    if (!me) return 1;

    fs::create_directories(data);
    logger::Journal journal({(data / "News.log").string(), (data / "News.xlsx").string(), std::chrono::seconds(1)});
    journal.init();

    Inbox inbox;
    auto handle = feed::start(
        relay, creds,
        [&inbox](feed::FeedEvent event) {
            std::lock_guard lock(inbox.mutex);
            inbox.events.push_back(std::move(event));
            inbox.arrived.notify_one();
        },
        [](feed::StatusMessage status) { std::printf("status: %s\n", status.key.c_str()); });

    int items = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::unique_lock lock(inbox.mutex);
    while (items < count && std::chrono::steady_clock::now() < deadline) {
        inbox.arrived.wait_until(lock, deadline, [&] { return !inbox.events.empty(); });
        while (!inbox.events.empty()) {
            const feed::FeedEvent event = std::move(inbox.events.front());
            inbox.events.pop_front();
            if (event.is(feed::events::NEWS) || event.is(feed::events::NEWS_BOOT)) {
                journal.log_news(event.data);
                ++items;
            } else if (event.is(feed::events::QUOTE)) {
                journal.log_quote(event.data);
            } else if (event.is(feed::events::TOKEN_EXPIRED)) {
                std::printf("token expired\n");
                return 1;
            }
        }
    }
    lock.unlock();
    handle->stop();
    const bool flushed = journal.close(std::chrono::seconds(30));
    std::printf("items: %d, workbook complete: %s\n", items, flushed ? "yes" : "no");
    return items >= count && flushed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RELAY_URL TOKEN DATA_DIR COUNT\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argv[2], fs::path(argv[3]), std::atoi(argv[4]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
