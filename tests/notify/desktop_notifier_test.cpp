// Desktop notifications against a recording notification service on a private session
// bus: what the service is asked to show, one notification for a burst, nothing while
// it reports do-not-disturb, and clicks reported only for our own notifications.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "i18n/i18n.h"
#include "notify/desktop_notifier.h"
#include "private_bus.h"

using namespace ostrel::notify;
using namespace std::chrono_literals;

namespace {

// Upper bound for each wait on the bus, the service and their replies.
constexpr int LIMIT_MS = 20'000;
// App name, icon and desktop entry; the first is compared with the recorded app_name, the others
// with the recorded app_icon and desktop_entry.
const Identity IDENTITY{QStringLiteral("OstrelMonitor"), QStringLiteral("io.ostrel.OstrelMonitor"),
                        QStringLiteral("io.ostrel.OstrelMonitor")};

Alert alert(int n) { return {"h" + std::to_string(n), "POSITIVO · impacto 85", "Manchete " + std::to_string(n)}; }

}  // namespace

// The recorder base supplies control(), calls() and open_count(), which talk to the recording
// service over the private bus.
class DesktopNotifierTest : public QObject, ostrel::testing::NotificationRecorder {
    Q_OBJECT

    QProcess bus_;
    QProcess service_;

  private slots:
    // A private session bus for this process, set before Qt first connects to one.
    void initTestCase() {
        ostrel::testing::start_bus_and_service(bus_, service_, LIMIT_MS);
        // QVERIFY inside the helper only returns from the helper, so a failure there must be
        // checked here to stop the setup.
        if (QTest::currentTestFailed()) return;
    }
    void cleanupTestCase() {
        // The service is stopped before the bus it is registered on.
        for (QProcess* p : {&service_, &bus_}) {
            p->kill();
            p->waitForFinished(LIMIT_MS);
        }
    }
    void init() {
        // Each test starts in Portuguese with the recorder reset, so calls() holds only this
        // test's calls.
        ostrel::i18n::set_language("pt");
        QVERIFY(control().call(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);
    }

    void one_alert_is_one_notification_with_title_headline_and_identity() {
        DesktopNotifier notifier(IDENTITY);
        QSignalSpy answered(&notifier, &DesktopNotifier::answered);
        BurstGrouper grouper;
        notifier.show(grouper.add(alert(1), BurstGrouper::Clock::now()));
        // answered fires once per reply from the service; its first argument tells whether the
        // notification was shown.
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        const QJsonArray seen = calls();
        QCOMPARE(seen.size(), 1);
        const QJsonObject call = seen.at(0).toObject();
        QCOMPARE(call[QStringLiteral("app_name")].toString(), QStringLiteral("OstrelMonitor"));
        QCOMPARE(call[QStringLiteral("summary")].toString(), QStringLiteral("POSITIVO · impacto 85"));
        QCOMPARE(call[QStringLiteral("body")].toString(), QStringLiteral("Manchete 1"));
        QCOMPARE(call[QStringLiteral("app_icon")].toString(), IDENTITY.icon);
        QCOMPARE(call[QStringLiteral("desktop_entry")].toString(), IDENTITY.desktop_entry);
        QCOMPARE(call[QStringLiteral("actions")].toArray().at(0).toString(), QStringLiteral("default"));
        // A replaces_id of 0 asks the service for a new notification rather than updating one.
        QCOMPARE(call[QStringLiteral("replaces_id")].toInt(), 0);
    }

    // Five alerts in quick succession, faster than the service answers: one notification
    // on screen, ending with the count and the first headlines.
    void a_burst_of_five_is_one_notification_with_the_count() {
        DesktopNotifier notifier(IDENTITY);
        QSignalSpy answered(&notifier, &DesktopNotifier::answered);
        BurstGrouper grouper;
        const auto t0 = BurstGrouper::Clock::now();
        // All five show calls run before the event loop delivers any reply, so when the later
        // notices are sent the id of the first is not yet known.
        for (int i = 0; i < 5; ++i) notifier.show(grouper.add(alert(i), t0 + i * 100ms));
        // Waits on the last summary rather than a call count, since the test does not fix how many
        // Notify calls the five notices become.
        QTRY_VERIFY_WITH_TIMEOUT(
            !calls().isEmpty() && calls().last().toObject()[QStringLiteral("summary")].toString() ==
                                      QStringLiteral("5 notícias importantes"),
            LIMIT_MS);
        QCOMPARE(open_count(), 1u);
        const QJsonArray seen = calls();
        const int first_id = seen.at(0).toObject()[QStringLiteral("id")].toInt();
        for (int i = 1; i < seen.size(); ++i) {
            // Every call after the first updates the first notification, which is why the service
            // holds only one open.
            QCOMPARE(seen.at(i).toObject()[QStringLiteral("replaces_id")].toInt(), first_id);
        }
        QCOMPARE(seen.last().toObject()[QStringLiteral("body")].toString(),
                 QStringLiteral("• Manchete 4\n• Manchete 3\n• Manchete 2\n…"));  // the newest first
    }

    // Relay text is text: a service that renders body markup gets it escaped, one that
    // does not gets it as it is; the capabilities are asked once per notifier.
    void relay_text_reaches_a_markup_service_escaped() {
        // Contains every character the expected escaping changes: &, <, > and a double quote.
        const std::string headline = R"(S&P 500 <b>9%</b> <a href="http://x/">veja</a>)";
        const QString escaped = QStringLiteral("S&amp;P 500 &lt;b&gt;9%&lt;/b&gt; &lt;a href=&quot;http://x/&quot;&gt;veja&lt;/a&gt;");
        const std::pair<QStringList, QString> cases[] = {
            {{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}, escaped},
            {{QStringLiteral("actions"), QStringLiteral("body")}, QString::fromStdString(headline)},
        };
        for (const auto& [capabilities, body] : cases) {
            // Reset per case so CapabilitiesAsked counts only the notifier made for this case.
            QVERIFY(control().call(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);
            QVERIFY(control().call(QStringLiteral("SetCapabilities"), capabilities).type() ==
                    QDBusMessage::ReplyMessage);
            DesktopNotifier notifier(IDENTITY);
            QSignalSpy answered(&notifier, &DesktopNotifier::answered);
            BurstGrouper grouper;
            const auto t0 = BurstGrouper::Clock::now();
            notifier.show(grouper.add({"h1", "S&P <i>título</i>", headline}, t0));
            QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
            // A second show on the same notifier, so the check below proves the capabilities are
            // asked once and then reused.
            notifier.show(grouper.add({"h2", "x", headline}, t0 + 1min));
            QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 2, LIMIT_MS);
            const QJsonArray seen = calls();
            QCOMPARE(seen.size(), 2);
            QCOMPARE(seen.at(0).toObject()[QStringLiteral("body")].toString(), body);
            // The summary is escaped under the same rule as the body.
            QCOMPARE(seen.at(0).toObject()[QStringLiteral("summary")].toString(),
                     capabilities.contains(QStringLiteral("body-markup"))
                         ? QStringLiteral("S&amp;P &lt;i&gt;título&lt;/i&gt;")
                         : QStringLiteral("S&P <i>título</i>"));
            // Two shows but one question: the answer is kept for the notifier's lifetime.
            QCOMPARE(QDBusReply<uint>(control().call(QStringLiteral("CapabilitiesAsked"))).value(), 1u);
        }
    }

    void an_inhibited_service_receives_nothing() {
        // Do-not-disturb is set before the notifier exists, so it holds from the first show.
        QVERIFY(control().call(QStringLiteral("SetInhibited"), true).type() == QDBusMessage::ReplyMessage);
        DesktopNotifier notifier(IDENTITY);
        QSignalSpy answered(&notifier, &DesktopNotifier::answered);
        BurstGrouper grouper;
        notifier.show(grouper.add(alert(1), BurstGrouper::Clock::now()));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
        // The reply reports the notice as not shown, and the service recorded no Notify call at
        // all.
        QCOMPARE(answered.at(0).at(0).toBool(), false);
        QCOMPARE(calls().size(), 0);
    }

    void a_click_on_ours_reports_its_items_and_a_foreign_one_nothing() {
        DesktopNotifier notifier(IDENTITY);
        QSignalSpy answered(&notifier, &DesktopNotifier::answered);
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        BurstGrouper grouper;
        const auto t0 = BurstGrouper::Clock::now();
        notifier.show(grouper.add(alert(1), t0));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
        // The id the service gave our notification, taken from its record.
        const uint ours = calls().at(0).toObject()[QStringLiteral("id")].toInt();
        // Another program's notification, then ours: signals arrive in order, so once
        // ours is reported the foreign one has been seen and ignored.
        control().call(QStringLiteral("Invoke"), ours + 100, QStringLiteral("default"));
        control().call(QStringLiteral("Invoke"), ours, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, LIMIT_MS);
        // The click reports the hashes of the notification's items, here only h1.
        QCOMPARE(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("h1")});
        // A burst's notification stands for all its items.
        notifier.show(grouper.add(alert(2), t0 + 1s));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 2, LIMIT_MS);
        control().call(QStringLiteral("Invoke"), ours, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, LIMIT_MS);
        QCOMPARE(activated.at(1).at(0).toStringList(), (QStringList{QStringLiteral("h1"), QStringLiteral("h2")}));
    }
};

// QTEST_MAIN creates a QApplication and runs the private slots in order, initTestCase first.
QTEST_MAIN(DesktopNotifierTest)
#include "desktop_notifier_test.moc"
