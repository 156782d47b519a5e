#include "app/app.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <filesystem>

#include "app/window_place.h"
#include "audio/audio.h"
#include "banners/strips_controller.h"
#include "banners/version.h"
#include "feedview/search_bar.h"
#include "feedview/search_controller.h"
#include "feedview/tagged_text.h"
#include "feedview/zoom_view.h"
#include "i18n/i18n.h"
#include "relay/proxy.h"
#include "relay/session_controller.h"
#include "selection/filters.h"
#include "storage/applog.h"
#include "storage/paths.h"
#include "update/update_controller.h"
#include "util/text.h"

namespace ostrel {

namespace {

// The journal lives beside config.json, in the data directory.
logger::Options journal_options(const std::string& config_path) {
    logger::Options options = logger::default_options();
    const auto dir = std::filesystem::path(config_path).parent_path();
    options.log_path = (dir / "News.log").string();
    options.xlsx_path = (dir / "News.xlsx").string();
    return options;
}

}  // namespace

App::App(std::string config_path, Timing timing)
    : timing_(std::move(timing)),
      conf_(std::make_shared<config::Store>(std::move(config_path))),
      queue_(std::make_shared<EventQueue>()),
      creds_(std::make_shared<feed::SharedCredentials>()),
      link_(this),
      theme_(themes::Theme::named(field_text(conf_->snapshot(), "theme"))),
      journal_(std::make_unique<logger::Journal>(journal_options(conf_->path()))) {
    const auto conf = conf_->snapshot();
    const std::string configured = field_text(conf, "language");
    audio::set_language(i18n::set_language(configured.empty() ? i18n::detect_os_language() : configured));
    selection_.filters = filters::sanitize(conf.value("filters", Json::array()));
    _apply_topics_taxonomy(conf.value("topics_taxonomy", Json::array()));

    applog::get("ostrel.client")->info("==== OstrelMonitor {} iniciado ====", version::VERSION);
    applog::get("ostrel.client")->info("dados em {}; recursos em {}", paths::data_dir(), paths::bundle_dir());
    proxy::start(conf_->get(proxy::CONFIG_KEY));  // every request from here on, logged once
    _build_ui();
    ui::keep_window_place(*window_, conf_);
    _set_window_icon();
    _apply_theme();
    zoom_ = std::make_unique<feedview::Zoom>(conf_);
    zoom_->follow(*window_, *window_->feed);
    const feedview::SearchBar& bar = *window_->search_bar;
    search_ = std::make_unique<feedview::SearchController>(
        feedview::SearchController::Widgets{*window_, *bar.entry, *bar.button, *bar.help, *window_->feed}, conf_,
        feed::CredentialSource(creds_, conf_), *theme_.colors, zoom_.get());
    strips_ = std::make_unique<banners::StripsController>(
        *window_->strips, conf_, queue_, [this] { return _has_financial_active(); }, timing_.banner_every_ms);
    session_ = std::make_unique<relay::SessionController>(
        relay::SessionController::Widgets{*window_, *window_->lbl_status, *window_->lbl_token_info}, conf_, creds_,
        queue_, timing_.stream,
        [this](const std::string& msg, const std::string& kind) { _set_conn_status(msg, kind); });
    update_ = std::make_unique<update::UpdateController>(*window_, conf_, creds_, queue_, timing_.executable);
    // Alerts and speech: alerts stay off or speech unavailable for the run when they cannot start.
    audio::init(paths::bundle_dir() + "/sounds");
    feed_.speech_available = audio::init_tts(conf);
    register_core_handlers();
    register_strip_handlers();
    register_update_handlers();

    journal_->init();
    journal_->set_log_text(switches_.log_text);
    journal_->set_log_excel(switches_.log_excel);

    session_->refresh_token_label();
    session_->sign_in_at_start();
    strips_->check_version_async();
    update_->check_update_async();

    ui::post_after(window_.get(), timing_.poll_ms, [this] { _poll_queue(); });
    ui::post_after(window_.get(), timing_.clock_first_ms, [this] { _tick_clock(); });
    ui::post_after(window_.get(), timing_.banner_first_ms, [this] { strips_->banner_loop(); });
    ui::post_after(window_.get(), timing_.tags_first_ms, [this] { _check_tags_async(); });
}

// Speech about this window's feed ends with it; the mixer stays open until the process ends.
App::~App() {
    audio::stop_speaking();
    // The impact entry loses its focus while the window is torn down, when the window is
    // no longer whole: take an edit still pending now, then let nothing more through.
    if (MainWindow* w = window_.get()) {
        if (w->impact_entry->isModified()) _on_impact_change();
        w->impact_entry->blockSignals(true);
    }
}

int App::run() {
    window_->show();
    const int status = QApplication::exec();
    // Rows the workbook writer still holds would end with the process; one deadline for
    // the whole close, which the journal's destructor keeps too.
    journal_->close(std::chrono::seconds(3));
    return status;
}

void App::set_local_offset(iso_time::OffsetFn offset_of) {
    feed_.local_offset = offset_of;
    search_->set_local_offset(offset_of);
    strips_->set_local_offset(std::move(offset_of));
}

std::string App::lang() const { return i18n::get_lang(); }

void App::_set_window_icon() {
    // Desktops that know the window by its desktop entry (Wayland) take the icon from it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(paths::DESKTOP_ID));
    QString path = QString::fromStdString(paths::bundle_dir() + "/ostrel-icon.ico");
    if (!QFile::exists(path)) return;
    QIcon icon(path);
    if (!icon.isNull()) window_->setWindowIcon(icon);
}

}  // namespace ostrel
