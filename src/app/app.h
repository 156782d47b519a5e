#pragma once
// The composition root: builds the services and the feature controllers in start-up
// order, connects them (a selection change rebuilds the feed and redraws the market
// strips; a theme or language change reaches every controller and open window), and
// owns the routing table that the event pump dispatches with. Only the UI thread
// touches it; workers reach the features through their links, the stream through the event queue.
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/main_window.h"
#include "app/preferences.h"
#include "journal/journal.h"
#include "relay/connection.h"
#include "relay/credentials.h"
#include "relay/event_queue.h"
#include "relay/records.h"
#include "relay/stream.h"
#include "storage/config.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "util/iso_time.h"

namespace ostrel::audio {
class Announcer;
}
namespace ostrel::feedview {
class FeedController;
class SearchController;
class Zoom;
}  // namespace ostrel::feedview
namespace ostrel::updating {
class UpdateController;
}
namespace ostrel::banners {
class StripsController;
class Strips;
}  // namespace ostrel::banners
namespace ostrel::session {
class SessionController;
}
namespace ostrel::notify {
class NotifyController;
}
namespace ostrel::selection {
class SelectionController;
}

namespace ostrel {

// Timing of the UI timers (milliseconds) and of the stream thread; tests shorten them.
struct AppTiming {
    int poll_ms = 200;
    int clock_first_ms = 1000;
    int banner_first_ms = 800;
    int banner_every_ms = 21'600'000;  // six hours
    int tags_first_ms = 900;           // the one taxonomy fetch of the run
    feed::StreamOptions stream = {};
    std::string executable;  // what the self-update checks and replaces; empty: the running one
};

class App : public QObject {
  public:
    using Timing = AppTiming;

    // Runs the start-up sequence. `config_path` defaults to config.json in the data
    // directory.
    explicit App(std::string config_path = config::default_path(), Timing timing = {});
    ~App() override;

    // Enters the UI loop; returns when the main window has been closed.
    int run();

    // ---- the event pump and its routing table (app/pump.cpp)
    using EventHandler = std::function<void(const feed::FeedEvent&)>;
    void on_event(feed::EventKind kind, EventHandler handler);
    // One pass of the pump, without re-arming, ending after `budget`; true when events remain.
    bool poll_once(std::chrono::milliseconds budget = std::chrono::milliseconds::max());
    // No pass is coming: the queue was empty after the last one and nothing was put since.
    bool pump_asleep() const { return !pump_armed_; }
    // When the last pass (or the one running) began.
    std::chrono::steady_clock::time_point pump_pass_started() const { return pass_started_; }
    // The connection line: `msg` in the active language (and again after each language
    // switch), in the colour of the connection's `state`; the tray shows the state too.
    void set_conn_status(const feed::StatusMessage& msg, feed::Connection state);
    // The same for a message without values, by its catalogue key (a text that is no key
    // shows as it is).
    void set_conn_status(const std::string& key, feed::Connection state);

    // ---- preferences that reach several features
    void toggle_theme();
    void change_language(const std::string& code);

    // ---- the features, for the tools and the tests of the wiring
    EventQueue& queue() { return *queue_; }
    config::Store& conf() { return *conf_; }
    QWidget* root() const { return window_.get(); }
    const MainWindow& widgets() const { return *window_; }
    const Preferences& preferences() const { return prefs_; }
    feedview::FeedController& feed() const { return *feed_; }
    banners::StripsController& strips_controller() const { return *strips_; }
    session::SessionController& session() const { return *session_; }
    feedview::SearchController& search() const { return *search_; }
    selection::SelectionController& selection_controller() const { return *selection_; }
    notify::NotifyController& notifications() const { return *notify_; }

  private:
    void build_window();
    void build_controllers();
    void connect_window();
    void apply_theme();
    void register_handlers();
    void route_news(const feed::FeedEvent& event);
    void render_feed_status(const feed::FeedEvent& event);
    void start_pump();
    void wake_pump();
    void arm_pump(int delay_ms);
    void poll_queue();

    // Shared with worker threads, which may outlive this object.
    Timing timing_;
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<EventQueue> queue_;
    std::shared_ptr<feed::SharedCredentials> creds_;
    feed::CredentialSource credential_source_;
    ui::OwnedLink link_;  // detached on every way out, a throwing constructor included
    std::unordered_map<std::string, EventHandler> handlers_;
    bool pump_armed_ = false;
    std::chrono::steady_clock::time_point pass_started_;

    Preferences prefs_;
    std::unique_ptr<logger::Journal> journal_;
    std::unique_ptr<audio::Announcer> announcer_;
    std::unique_ptr<feedview::Zoom> zoom_;  // views follow it while they live
    ui::OwnedWindow<MainWindow> window_;
    // The controllers draw into the window and go with it (they are its children): one
    // that outlived the window would draw into widgets that are gone.
    selection::SelectionController* selection_ = nullptr;
    feedview::FeedController* feed_ = nullptr;
    feedview::SearchController* search_ = nullptr;
    banners::StripsController* strips_ = nullptr;
    session::SessionController* session_ = nullptr;
    updating::UpdateController* update_ = nullptr;
    notify::NotifyController* notify_ = nullptr;
};

}  // namespace ostrel
