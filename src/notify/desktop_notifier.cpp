/*
 * Talks to the freedesktop notification service on the session bus, one request at a time. show
 * starts a chain of asynchronous calls: the capabilities (asked once), then the Inhibited
 * property, then Notify. Each answer arrives through when_answered, and the chain ends in
 * on_notified, which records the id, emits answered and starts the notice that waited meanwhile.
 * open_ lets a later notice of the burst replace the shown one and lets a click be matched to its
 * items.
 */
#include "notify/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include "i18n/i18n.h"
#include "storage/applog.h"
#include "ui/ui_thread.h"

namespace ostrel::notify {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
const QString DEFAULT_ACTION = QStringLiteral("default");

QString q(const std::string& text) { return QString::fromStdString(text); }

QStringList hashes_of(const Notice& notice) {
    QStringList hashes;
    for (const auto& hash : notice.hashes) hashes << q(hash);
    return hashes;
}

// Runs `done(reply)` on this thread when the asynchronous call answers.
template <typename Done>
void when_answered(QObject* owner, const QDBusMessage& call, Done done) {
    // The watcher is owned by `owner`, so a pending answer goes away with it; deleteLater frees
    // the watcher once its handler has run.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, done](QDBusPendingCallWatcher*) {
        ui::guard([&] { done(watcher->reply()); });
        watcher->deleteLater();
    });
}

}  // namespace

DesktopNotifier::DesktopNotifier(Identity identity, QObject* parent)
    : Notifier(parent), identity_(std::move(identity)) {
    auto bus = QDBusConnection::sessionBus();
    // The connection is made by signature string, so the slots' argument types must match the
    // signals'.
    bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                SLOT(on_action_invoked(uint, QString)));
    bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("NotificationClosed"), this, SLOT(on_closed(uint, uint)));
}

void DesktopNotifier::show(const Notice& notice) {
    // When three notices arrive during one pending request, only the third is shown once that
    // request is answered.
    if (in_flight_) {
        waiting_ = notice;  // only the latest state of the burst is worth showing
        return;
    }
    in_flight_ = true;
    if (markup_) return ask_inhibited_then(notice);
    ask_capabilities_then(notice);
}

void DesktopNotifier::ask_capabilities_then(const Notice& notice) {
    QDBusMessage get = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    when_answered(this, get, [this, notice](const QDBusMessage& reply) {
        // A service that does not say is taken to render markup: escaped text can only
        // show an entity, raw text could show a link or an image.
        const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        markup_ = !answered || reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
        ask_inhibited_then(notice);
    });
}

void DesktopNotifier::ask_inhibited_then(const Notice& notice) {
    QDBusMessage get = QDBusMessage::createMethodCall(SERVICE, PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << INTERFACE << QStringLiteral("Inhibited");
    when_answered(this, get, [this, notice](const QDBusMessage& reply) {
        // A service without the property never inhibits.
        const bool inhibited = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                               qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
        // On do-not-disturb, on_notified(0) still ends the request: in_flight_ drops and
        // answered(false) is emitted.
        if (!inhibited) return notify(notice);
        applog::get("ostrel.client")->info("notificação omitida: não perturbe");
        on_notified(0, notice);
    });
}

void DesktopNotifier::notify(const Notice& notice) {
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), identity_.desktop_entry);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // The last id is replaced only while it is still open; once the service reports it closed, the
    // notice gets a new notification.
    const uint replaces = notice.replaces_previous && open_.contains(last_id_) ? last_id_ : 0;
    // markup_ is always set here, because notify is reached only after show or the capabilities
    // answer has assigned it.
    auto text = [this](const std::string& relay_text) { return *markup_ ? q(relay_text).toHtmlEscaped() : q(relay_text); };
    call << identity_.app_name << replaces << identity_.icon << text(notice.summary) << text(notice.body)
         << QStringList{DEFAULT_ACTION, q(i18n::t("notify.open"))} << hints << -1;
    when_answered(this, call, [this, notice](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            applog::get("ostrel.client")->warn("falha ao notificar: {}", reply.errorMessage().toStdString());
            return on_notified(0, notice);
        }
        on_notified(reply.arguments().constFirst().toUInt(), notice);
    });
}

void DesktopNotifier::on_notified(uint id, const Notice& notice) {
    if (id != 0) {
        // When the service answers a replace with a different id, the old id's entry goes with it.
        if (notice.replaces_previous && id != last_id_) open_.remove(last_id_);
        open_.insert(id, hashes_of(notice));
        last_id_ = id;
    }
    // in_flight_ is cleared before the waiting notice is shown, or show would park it again.
    in_flight_ = false;
    emit answered(id != 0);
    if (waiting_) {
        Notice next = std::move(*waiting_);
        waiting_.reset();
        show(next);
    }
}

void DesktopNotifier::on_action_invoked(uint id, const QString& action) {
    // Only a click on the notification itself counts; other action keys are ignored.
    if (action != DEFAULT_ACTION) return;
    const auto it = open_.constFind(id);
    if (it == open_.constEnd()) return;  // another program's notification
    emit activated(*it);
}

// Whatever the reason, the id leaves open_, so the next notice of the burst opens a new
// notification instead of replacing.
void DesktopNotifier::on_closed(uint id, uint /*reason*/) { open_.remove(id); }

}  // namespace ostrel::notify
