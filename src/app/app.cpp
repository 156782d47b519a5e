/*
 * Builds and wires the whole client in one fixed order: services and preferences in the member
 * initialisers, then the window, the controllers as the window's children, the window's actions,
 * the theme, audio, event handlers and the journal. Only after that are sign-in and the background
 * checks started. The controllers reach each other only through lambdas capturing this, which read
 * the stored controller pointers when called. The timers run on the window, so closing it stops
 * them. run() enters the Qt loop and, after it, gives the journal a bounded close.
 */
#include "app/app.h"

#include "app/window_place.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <filesystem>

#include "audio/announcer.h"
#include "audio/audio.h"
#include "banners/dismissals.h"
#include "banners/notice_area.h"
#include "banners/strips.h"
#include "banners/strips_controller.h"
#include "feedview/feed_controller.h"
#include "feedview/reader_place.h"
#include "feedview/search_bar.h"
#include "feedview/search_controller.h"
#include "feedview/tagged_text.h"
#include "feedview/zoom_view.h"
#include "i18n/i18n.h"
#include "net/proxy.h"
#include "notify/notify_controller.h"
#include "platform/platform.h"
#include "selection/selection_controller.h"
#include "session/session_controller.h"
#include "storage/applog.h"
#include "storage/paths.h"
#include "updating/update_controller.h"
#include "util/version.h"

namespace ostrel {

namespace {

// A controller that draws into the window is the window's child, and goes with it.
template <class Controller, class... Args>
Controller* child_of(QObject& window, Args&&... args) {
    // Parented after construction, so Qt deletes the controller with the window. The raw pointer
    // App keeps is only valid while the window lives.
    auto* controller = new Controller(std::forward<Args>(args)...);
    controller->setParent(&window);
    return controller;
}

// The desktop file name is set even when the icon file is missing or fails to load; in those cases
// the window keeps its default icon.
void set_window_icon(QWidget& window) {
    // Desktops that know the window by its desktop entry (Wayland) take the icon from it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(paths::DESKTOP_ID));
    const QString path = QString::fromStdString(paths::bundle_dir() + "/ostrel-icon.ico");
    if (!QFile::exists(path)) return;
    QIcon icon(path);
    if (!icon.isNull()) window.setWindowIcon(icon);
}

}  // namespace

// Members initialise in header declaration order, so conf_ and creds_ exist before
// credential_source_ and the journal use them.
App::App(std::string config_path, Timing timing)
    : timing_(std::move(timing)),
      conf_(std::make_shared<config::Store>(std::move(config_path))),
      queue_(std::make_shared<EventQueue>()),
      creds_(std::make_shared<feed::SharedCredentials>()),
      credential_source_(creds_, conf_),
      link_(this),
      prefs_(conf_),
      journal_(std::make_unique<logger::Journal>(logger::options_beside(conf_->path()))) {
    const auto conf = conf_->snapshot();
    prefs_.start_language();

    applog::get("ostrel.client")->info("==== OstrelMonitor {} iniciado ====", version::VERSION);
    applog::get("ostrel.client")->info("dados em {}; recursos em {}", paths::data_dir(), paths::bundle_dir());
    // Started before any controller exists, so every request they make goes through the proxy
    // setting.
    proxy::start(conf_->get(proxy::CONFIG_KEY));  // every request from here on, logged once
    // The controllers take widgets from the window, and the wiring and theming reach controllers,
    // so these four calls must keep this order.
    build_window();
    build_controllers();
    connect_window();
    apply_theme();
    // Alerts and speech: alerts stay off or speech unavailable for the run when they cannot start.
    audio::init(paths::bundle_dir() + "/sounds");
    // The feed's article actions offer speech only if the speech engine started with the config
    // snapshot taken above.
    feed_->actions().set_speech_available(audio::init_tts(conf));
    register_handlers();

    journal_->init();
    journal_->set_log_text(prefs_.switches().log_text);
    journal_->set_log_excel(prefs_.switches().log_excel);

    // Network work starts only once the status callbacks have a window and controllers to draw
    // into.
    session_->refresh_token_label();
    session_->sign_in_at_start();
    strips_->check_version_async();
    update_->check_update_async();

    // Timers run on the window: closing it ends them.
    start_pump();
    strips_->start_clock(
        *window_, [this](const QString& hh_mm_ss) { window_->show_time(hh_mm_ss); }, timing_.clock_first_ms);
    ui::post_after(window_.get(), timing_.banner_first_ms, [this] { strips_->banner_loop(); });
    ui::post_after(window_.get(), timing_.tags_first_ms, [this] { selection_->check_tags_async(); });
}

// Speech about this window's feed ends with it.
App::~App() {
    // Speech is stopped before the window and its controllers go.
    audio::stop_speaking();
    // The impact entry loses its focus while the window is torn down, when the window is
    // no longer whole: take an edit still pending now, then let nothing more through.
    if (MainWindow* w = window_.get()) {
        // A pending impact edit is confirmed and shown once, while the window is still whole.
        if (const auto edit = w->end_impact_entry()) w->show_impact(prefs_.confirm_impact(*edit));
    }
}

int App::run() {
    // Started minimised: into the tray, hidden. Without a tray the switch changes nothing.
    if (!prefs_.switches().start_minimised || notify_->tray() == nullptr) window_->show();
    const int status = QApplication::exec();
    // Rows the workbook writer still holds would end with the process; one deadline for
    // the whole close, which the journal's destructor keeps too.
    journal_->close(std::chrono::seconds(3));
    return status;
}

void App::build_window() {
    // The save callback holds its own share of the store, so it stays usable for as long as the
    // window keeps it.
    window_.reset(new MainWindow(prefs_.theme().name, prefs_.impact_min(), banners::read_dismissals(conf_->snapshot()),
                                 [store = conf_](const std::string& key, const Json& value) {
                                     store->change([&](config::Config& c) { c[key] = value; });
                                 }));
    set_window_icon(*window_);
    ui::keep_window_place(*window_, conf_);
    // Created after the window because it follows the window's feed view.
    zoom_ = std::make_unique<feedview::Zoom>(conf_);
    zoom_->follow(*window_, window_->feed_view());
}

void App::build_controllers() {
    MainWindow& w = *window_;
    // These hooks dereference feed_ and strips_, which are set further down, so they must not run
    // before build_controllers has finished.
    selection_ =
        child_of<selection::SelectionController>(w, w, conf_, prefs_.colors(),
                                                 selection::SelectionController::Hooks{
                                                     .selection_changed =
                                                         [this] {
                                                             // On a selection change the filter indicator is
                                                             // redrawn first, then the feed is rebuilt against
                                                             // the new selection, then the market strips are
                                                             // refreshed.
                                                             window_->show_filters_active(selection_->filters_active());
                                                             feed_->rebuild_feed();
                                                             strips_->refresh_market_strips();
                                                         },
                                                     .financial_changed = [this] { strips_->refresh_market_strips(); },
                                                     .for_each_item =
                                                         [this](const selection::SelectionController::ItemFn& fn) {
                                                             for (const auto& item : feed_->state().feed_items)
                                                                 fn(item);
                                                         },
                                                 });
    // The actions report a failure as a status key with Connection::none.
    auto actions = std::make_unique<feedview::ArticleActions>(
        w.feed_view(), conf_, credential_source_, [this](const std::string& key) { set_conn_status(key, feed::Connection::none); });
    // The gate decides admission: the selection's verdict, the impact threshold read from the
    // window's entry text, and whether filters are active.
    feed_ = child_of<feedview::FeedController>(
        w, feedview::FeedController::Widgets{w.feed_view(), w.reader_place(), w.count_label()},
        feedview::FeedController::Gate{
            .selection_admits = [this](const feed::NewsItem& item) { return selection_->admits(item); },
            .impact_threshold = [this] { return Preferences::impact_threshold(window_->impact_text()); },
            .filters_active = [this] { return selection_->filters_active(); },
        },
        std::move(actions));
    // Owned by App rather than the window, since it draws nothing.
    announcer_ = std::make_unique<audio::Announcer>(audio::Announcer::Hooks{
        .financial = [this](const feed::NewsItem& item) { return selection_->item_financial(item); },
        .switches =
            [this] {
                return audio::AlertSwitches{prefs_.switches().alarm, prefs_.switches().voice};
            },
        .failed = [this] { set_conn_status("status.audio_fail", feed::Connection::none); },
    });
    strips_ = child_of<banners::StripsController>(
        w, w.strip_stack(), conf_, [this] { return selection_->has_financial_active(); },
        timing_.banner_every_ms);
    // The session pushes stream events into the shared queue through the sink and reports its
    // state through set_conn_status.
    session_ = child_of<session::SessionController>(
        w, session::SessionController::Widgets{w, w.account_label()}, conf_, creds_, stream_sink(queue_), timing_.stream,
        [this](const std::string& msg, feed::Connection state) { set_conn_status(msg, state); });
    const feedview::SearchBar& bar = w.search_area();
    search_ = child_of<feedview::SearchController>(
        w, feedview::SearchController::Widgets{w, *bar.entry, *bar.button, *bar.help, w.feed_view()}, conf_,
        credential_source_, prefs_.colors(), zoom_.get());
    update_ = child_of<updating::UpdateController>(w, w, conf_, creds_, timing_.executable);
    notify_ = child_of<notify::NotifyController>(
        w, w,
        notify::NotifyController::Hooks{
            .alerts = [this](const feed::NewsItem& item) { return announcer_->alerts(item); },
            .notifications_on = [this] { return prefs_.switches().notifications; },
            .close_to_tray = [this] { return prefs_.switches().close_to_tray; },
            .show_items =
                [this](const QStringList& hashes) {
                    // Only the first hash is shown; the second argument is true when exactly one
                    // hash was given.
                    if (!hashes.isEmpty()) feed_->show_item(ui::ss(hashes.front()), hashes.size() == 1);
                },
            .alarm = {},
            .voice = {},
        });
}

void App::connect_window() {
    MainWindow& w = *window_;
    // A switch flipped: saved by the preferences, drawn, and handed to the journal.
    const auto flip = [this](void (Preferences::*toggle)()) {
        return [this, toggle] {
            (prefs_.*toggle)();
            window_->show_switches(prefs_.switches());
            journal_->set_log_text(prefs_.switches().log_text);
            journal_->set_log_excel(prefs_.switches().log_excel);
            notify_->show_switches(prefs_.switches().alarm, prefs_.switches().voice);
        };
    };
    // The notification controller and the window get flips made from the same toggles, so a switch
    // changed from either place saves and redraws the same way.
    notify_->set_switch_flips(flip(&Preferences::toggle_alarm), flip(&Preferences::toggle_voice));
    w.connect_actions({
        .impact_confirmed = [this] { window_->show_impact(prefs_.confirm_impact(window_->impact_text())); },
        .alarm = flip(&Preferences::toggle_alarm),
        .voice = flip(&Preferences::toggle_voice),
        .topics = [this] { selection_->open_topics(); },
        .filters = [this] { selection_->open_filters(); },
        .theme = [this] { toggle_theme(); },
        .clear = [this] { feed_->clear_feed(); },
        .log_text = flip(&Preferences::toggle_log_text),
        .log_excel = flip(&Preferences::toggle_log_excel),
        .notifications = flip(&Preferences::toggle_notifications),
        .close_to_tray = flip(&Preferences::toggle_close_to_tray),
        .start_minimised = flip(&Preferences::toggle_start_minimised),
        .hide_quotes = flip(&Preferences::toggle_hide_quotes),
        .language = [this](const std::string& code) { change_language(code); },
        .quit = [this] { notify_->quit(); },
    });
    // Draws the starting state once, since the flips only redraw after a change.
    w.show_switches(prefs_.switches());
    w.show_filters_active(selection_->filters_active());
    notify_->show_switches(prefs_.switches().alarm, prefs_.switches().voice);
}

void App::apply_theme() {
    // The window is coloured first, then each controller that draws its own widgets.
    const themes::Palette& colors = prefs_.colors();
    window_->apply_colors(colors);
    feed_->apply_colors(colors);
    search_->apply_colors(colors);
    selection_->apply_colors(colors);
}

void App::toggle_theme() {
    // The toggled preference is the source for both the theme name shown and the palette applied.
    prefs_.toggle_theme();
    window_->show_theme(prefs_.theme().name);
    apply_theme();
}

// Every text that is up is drawn again in the new language.
void App::change_language(const std::string& code) {
    // The language is set first so every relabel below reads the new catalogue. The feed is
    // rebuilt last so its items are redrawn too.
    prefs_.set_language(code);
    window_->relabel();
    session_->redraw_account_line();
    strips_->relabel();
    selection_->relabel();
    search_->relabel();
    notify_->relabel();
    feed_->relabel();
    feed_->rebuild_feed();
}

}  // namespace ostrel
