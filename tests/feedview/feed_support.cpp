/*
 * Helpers that drive an app with feed items. deliver queues one event per item and runs one poll.
 * SimApp starts a relay simulator with history and rate set to zero and points the app's
 * configuration at it, waiting for the app to subscribe when no suffix is given. publish returns
 * only after the feed's news count has grown, bounded at twenty seconds.
 */
#include "feed_support.h"

#include <QTest>

#include "relay/records.h"

namespace ostrel::testing {

void deliver(App& app, const std::vector<Json>& items, const std::string& type) {
    for (const auto& item : items) app.queue().put(feed::make_event(type, item));
    app.poll_once();
}

SimApp::SimApp(const std::string& relay_suffix) : sim({"--history", "0", "--rate", "0", "--quiet"}) {
    const Json config = {{"relay_host", sim.url() + relay_suffix}, {"token", RelaySim::TOKEN}};
    fixture = std::make_unique<AppFixture>(config.dump());
    if (relay_suffix.empty()) {
        QVERIFY(QTest::qWaitFor([&] { return sim.subscribers() >= 1; }, 20000));
    }
}

void SimApp::publish(const Json& item) {
    const int before = app().feed().state().news_count;
    sim.push_news(item);
    QVERIFY(QTest::qWaitFor([&] { return app().feed().state().news_count > before; }, 20000));
}

}  // namespace ostrel::testing
