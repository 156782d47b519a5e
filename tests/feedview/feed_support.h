#pragma once
// The feed-view helpers with a real App: items fed through its event queue, and an App
// signed in at a relay simulator.
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "feed_view_support.h"

namespace ostrel::testing {

// Puts events on the App's queue and runs one pump pass.
void deliver(App& app, const std::vector<Json>& items, const std::string& type = "news");

// An App signed in at a relay simulator that publishes nothing by itself, with its
// stream open; the simulator holds the article texts and answers searches.
struct SimApp {
    explicit SimApp(const std::string& relay_suffix = "");
    RelaySim sim;
    std::unique_ptr<AppFixture> fixture;
    App& app() { return *fixture->app; }
    feedview::TaggedTextView& feed() {
        return *part<ostrel::feedview::TaggedTextView>(fixture->app->widgets(), "feed");
    }
    // Publishes an item on the simulator (kept for fetches and searches) and waits
    // until the App has drawn it.
    void publish(const Json& item);
};

}  // namespace ostrel::testing
