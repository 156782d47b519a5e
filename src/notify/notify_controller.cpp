#include "notify/notify_controller.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "i18n/i18n.h"
#include "notify/tray.h"
#include "storage/paths.h"
#include "ui/ui_thread.h"
#if defined(_WIN32)
#include "notify/tray_message_notifier.h"
#else
#include "notify/desktop_notifier.h"
#endif

namespace ostrel::notify {
namespace {

constexpr const char* TITLE = "Ostrel";

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Connection tray_state_of(Connection line, bool was_connected) {
    if (line == Connection::connected || line == Connection::expired) return line;
    return was_connected ? Connection::reconnecting : Connection::connecting;
}

NotifyController::NotifyController(QWidget& window, Hooks hooks) : window_(window), hooks_(std::move(hooks)) {
    if (Tray::available()) {
        tray_ = new Tray(window_.windowIcon(), this);
        connect(tray_, &Tray::show_hide_requested, this, ui::guarded([this] { show_or_hide(); }));
        connect(tray_, &Tray::alarm_toggled, this, ui::guarded([this] {
                    if (hooks_.alarm) hooks_.alarm();
                }));
        connect(tray_, &Tray::voice_toggled, this, ui::guarded([this] {
                    if (hooks_.voice) hooks_.voice();
                }));
        connect(tray_, &Tray::quit_requested, this, ui::guarded([this] { quit(); }));
        tray_->set_window_shown(window_.isVisible());
    }
#if defined(_WIN32)
    if (tray_ != nullptr) {
        auto* messages = new TrayMessageNotifier(
            [tray = tray_](const QString& title, const QString& body) { tray->show_message(title, body); }, this);
        connect(tray_, &Tray::message_clicked, messages, ui::guarded([messages] { messages->on_message_clicked(); }));
        notifier_ = messages;
    }
#else
    notifier_ = new DesktopNotifier(Identity{QStringLiteral("OstrelMonitor"), QString::fromLatin1(paths::DESKTOP_ID),
                                             QString::fromLatin1(paths::DESKTOP_ID)},
                                    this);
#endif
    if (notifier_ != nullptr) {
        connect(notifier_, &Notifier::activated, this, [this](const QStringList& hashes) {
            ui::guard([&] {
                burst_.reset();
                raise_window();
                if (hooks_.show_items) hooks_.show_items(hashes);
            });
        });
    }
    window_.installEventFilter(this);
    // Any window of the client becoming active (the shortcuts, topics, filters or search
    // window as well as the main one) means the user is here.
    qApp->installEventFilter(this);
}

NotifyController::~NotifyController() {
    qApp->removeEventFilter(this);
    window_.removeEventFilter(this);
}

// While any window of the client is active the user sees the feed's client: nothing
// counts, nothing is notified.
bool NotifyController::user_in_client() { return QApplication::activeWindow() != nullptr; }

void NotifyController::on_live_item(const feed::NewsItem& item, const std::string& headline) {
    if (user_in_client()) return;
    ++unread_;
    show_unread();
    if (notifier_ == nullptr || !hooks_.alerts(item) || !hooks_.notifications_on()) return;
    Alert alert{item.hash_trimmed, alert_title(_sent_label(item.sentiment), item.impact), headline};
    notifier_->show(burst_.add(std::move(alert), BurstGrouper::Clock::now()));
}

void NotifyController::set_connection(Connection line) {
    const Connection state = tray_state_of(line, was_connected_);
    was_connected_ = was_connected_ || state == Connection::connected;
    if (tray_ != nullptr) tray_->set_connection(state);
}

void NotifyController::show_switches(bool alarm, bool voice) {
    if (tray_ != nullptr) tray_->set_switches(alarm, voice);
}

void NotifyController::relabel() {
    if (tray_ != nullptr) tray_->relabel();
}

void NotifyController::quit() {
    quitting_ = true;
    const bool hidden = !window_.isVisible();
    window_.close();
    // A hidden window's close is no last window closing: the loop is told itself.
    if (hidden) QCoreApplication::quit();
}

void NotifyController::show_or_hide() {
    if (window_.isVisible() && !window_.isMinimized() && tray_ != nullptr) {
        window_.hide();
    } else {
        raise_window();
    }
}

void NotifyController::raise_window() {
    if (window_.isMinimized()) window_.showNormal();
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void NotifyController::became_active() {
    unread_ = 0;
    burst_.reset();
    show_unread();
}

void NotifyController::show_unread() {
    window_.setWindowTitle(q(window_title(TITLE, unread_)));
    if (tray_ != nullptr) tray_->set_unread(unread_);
}

bool NotifyController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActivationChange && user_in_client()) {
        ui::guard([this] { became_active(); });
        return false;
    }
    if (watched != &window_) return false;
    if (event->type() == QEvent::Close && event->spontaneous() && !quitting_ && tray_ != nullptr &&
        hooks_.close_to_tray && hooks_.close_to_tray()) {
        // The window's close button: the window goes to the tray, the client runs on.
        // A close asked by the program (quit, an end request) still closes it.
        event->ignore();
        window_.hide();
        return true;
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && tray_ != nullptr) {
        // The menu offers what the window is not: shown by the tray, the toolbar or the start.
        tray_->set_window_shown(event->type() == QEvent::Show);
    }
    return false;
}

}  // namespace ostrel::notify
