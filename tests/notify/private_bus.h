#pragma once
// A private session bus for the test process and the recording notification service on
// it (notification_service.py), started before Qt first connects to a session bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace ostrel::testing {

inline const QString NOTIFICATIONS_SERVICE = QStringLiteral("org.freedesktop.Notifications");

// Starts `bus` (a dbus-daemon whose address becomes DBUS_SESSION_BUS_ADDRESS) and
// `service`, and waits until the service owns its name.
inline void start_bus_and_service(QProcess& bus, QProcess& service, int limit_ms) {
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted(limit_ms));
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || bus.waitForReadyRead(100), limit_ms);
    const QByteArray address = bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OSTREL_NOTIFY_SERVICE)});
    QVERIFY(service.waitForStarted(limit_ms));
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(NOTIFICATIONS_SERVICE),
                             limit_ms);
}

// The recording service's own interface: the calls it recorded (oldest first), the
// notifications it holds open, and its switches.
struct NotificationRecorder {
    QDBusInterface control() const {
        return QDBusInterface(NOTIFICATIONS_SERVICE, QStringLiteral("/org/freedesktop/Notifications"),
                              QStringLiteral("org.ostrel.TestNotifications"));
    }
    QJsonArray calls() const {
        QDBusReply<QString> reply = control().call(QStringLiteral("Calls"));
        return QJsonDocument::fromJson(reply.value().toUtf8()).array();
    }
    uint open_count() const { return QDBusReply<uint>(control().call(QStringLiteral("OpenCount"))).value(); }
};

}  // namespace ostrel::testing
