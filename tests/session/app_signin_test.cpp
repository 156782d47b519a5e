// Sign-in against the relay simulator: on the real window, the first-token dialog, the
// magic-link exchange, expired JWTs, device conflicts and refused credentials from the
// start-up on; on the session controller alone, a late account fetch and the account label.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "app/app.h"
#include "app/app_fixture.h"
#include "i18n/i18n.h"
#include "relay/event_queue.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "session/session_controller.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "support/log_capture.h"
#include "support/qt/config_rig.h"
#include "support/relay_sim.h"
#include "ui/widgets.h"
#include "util/iso_time.h"

using ostrel::App;
using ostrel::Json;
using namespace ostrel::testing;

namespace {

// Each QTRY wait polls for up to this many milliseconds before the check fails.
constexpr int LIMIT_MS = 20000;

// Builds the config.json text with relay_host pointing at the simulator; keys in extra are added
// or override it.
std::string config_for(const RelaySim& sim, Json extra) {
    Json conf = {{"relay_host", sim.url()}};
    for (auto& [key, value] : extra.items()) conf[key] = value;
    return conf.dump();
}

// Text of the window's connection line, which tests compare against translated status keys.
QString status_text(const App& app) { return part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->text(); }

// Translates a key in the current language, so expectations match whatever language init sets.
QString tr_key(const char* key) { return QString::fromStdString(ostrel::i18n::t(key)); }

// The session controller alone, with what it uses: its labels in a shown window,
// config.json of its own directory (its log beside it), the credentials and the queue.
struct Controlled : ConfigRig {
    // The controller gets the root and account labels, the rig's config, fresh shared credentials,
    // a sink into the queue and the fast stream timing; its connection callback ignores every
    // change.
    explicit Controlled(const Json& config) : ConfigRig(config) {
        root->show();
        controller = std::make_unique<ostrel::session::SessionController>(
            ostrel::session::SessionController::Widgets{*root, *account}, conf,
            std::make_shared<ostrel::feed::SharedCredentials>(), ostrel::stream_sink(queue), AppFixture::fast_timing().stream,
            [](const std::string&, ostrel::feed::Connection) {});
    }
    std::string log_text() const { return log.text(); }

    // As a member, it is capturing before the constructor body builds the controller, so records
    // from the controller's start are caught.
    LogCapture log;
    // Parented to root, so Qt deletes it along with the window.
    QLabel* account = new QLabel(root.get());
    std::shared_ptr<ostrel::EventQueue> queue = std::make_shared<ostrel::EventQueue>();
    // Declared last, so it is destroyed first, while the queue it writes to still exists and the
    // base class still owns the labels.
    std::unique_ptr<ostrel::session::SessionController> controller;
};

}  // namespace

class SignInUiTest : public QObject {
    Q_OBJECT

  private slots:
    // Every test starts from the same language, so translated expectations and literal log texts
    // match.
    void init() { ostrel::testing::neutral_language(); }

    // The pasted link carries blanks and an extra fragment parameter. The only dialog is the
    // first-token prompt, titled with the application name. The extracted magic value is stored as
    // the token and exchanged for a JWT, which becomes the session's credentials. Exactly one
    // claim is sent, carrying that JWT as bearer and the stored device id.
    void aPastedMagicLinkIsExchangedForAStoredJwt() {
        RelaySim sim;
        AppFixture f(config_for(sim, Json::object()), AppFixture::fast_timing(),
                     {std::string("  https://painel.example/entrar#t=") + RelaySim::MAGIC + "&src=mail  "});
        App& app = *f.app;
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Ostrel")});
        QTRY_COMPARE_WITH_TIMEOUT(status_text(app), tr_key("status.connected"), LIMIT_MS);
        const Json conf = f.config();
        QCOMPARE(conf["token"].get<std::string>(), std::string(RelaySim::MAGIC));
        QVERIFY(!conf.value("jwt", "").empty());
        QCOMPARE(app.session().credentials().jwt, conf["jwt"].get<std::string>());
        QTRY_VERIFY_WITH_TIMEOUT(part<QLabel>(app.widgets(), "lbl_token_info")->text().startsWith(QStringLiteral("👤 ")),
                                 LIMIT_MS);
        const auto claims = sim.requests("/api/claim");
        QCOMPARE(claims.size(), size_t{1});
        QCOMPARE(claims[0]["headers"]["Authorization"].get<std::string>(), "Bearer " + conf["jwt"].get<std::string>());
        QCOMPARE(claims[0]["headers"]["X-Device-Id"].get<std::string>(), conf["device_id"].get<std::string>());
    }

    // No request may carry the expired JWT, which shows it was dropped before sending. The client
    // still connects with the plain token, fetches the account name and leaves jwt stored empty.
    void anExpiredStoredJwtIsDroppedBeforeAnyRequest() {
        RelaySim sim;
        const std::string expired = sim.issue_jwt(1000);
        AppFixture f(config_for(sim, {{"token", RelaySim::TOKEN}, {"jwt", expired}}));
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(status_text(app), tr_key("status.connected"), LIMIT_MS);
        for (const auto& request : sim.requests()) {
            QVERIFY(request["headers"].value("Authorization", "").find(expired) == std::string::npos);
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.config().value("token_name", "") != "", LIMIT_MS);
        QCOMPARE(f.config()["jwt"].get<std::string>(), std::string());
    }

    // With the simulator answering the claim with a conflict, the status shows the conflict text,
    // the device dialog is the only dialog, and neither the stream nor the news is requested.
    void aDeviceConflictShowsTheDialogAndNeverOpensTheStream() {
        RelaySim sim({"--fault-409-claim"});
        AppFixture f(config_for(sim, {{"token", RelaySim::TOKEN}}));
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(status_text(app), tr_key("status.device_conflict"), LIMIT_MS);
        QCOMPARE(f.dialogs.titles(), QStringList{tr_key("dlg.device_title")});
        QCOMPARE(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->property("ostrel_fg").toString(),
                 QStringLiteral("#c62828"));  // the fault colour
        QVERIFY(sim.requests("/api/stream").empty());
        QVERIFY(sim.requests("/api/news").empty());
    }

    // The token bound to another device: the conflict dialog signs in again, with the
    // same token once the other device let it go, or with another token the user types.
    void aDeviceConflictCanBeResolvedFromTheDialog_data() {
        // button is queued as the conflict dialog's answer, and typed is queued for the token
        // prompt only when non-empty. The typed token has a leading blank that must be trimmed
        // before it is stored as token_after.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("token_after");
        QTest::newRow("sign in again") << int(QMessageBox::Retry) << QString() << QString::fromLatin1(RelaySim::TOKEN);
        QTest::newRow("another token") << int(QMessageBox::Open)
                                       << QStringLiteral(" ") + QString::fromLatin1(RelaySim::MAGIC)
                                       << QString::fromLatin1(RelaySim::MAGIC);
    }
    void aDeviceConflictCanBeResolvedFromTheDialog() {
        QFETCH(int, button);
        QFETCH(QString, typed);
        QFETCH(QString, token_after);
        RelaySim sim;
        // Binds the token to another device first, so the app's own claim meets a conflict.
        QCOMPARE(ostrel::feed::claim_device(sim.url(), {RelaySim::TOKEN, "the-other-desk", ""}), std::string("ok"));
        std::deque<std::string> answers;
        if (!typed.isEmpty()) answers.push_back(typed.toStdString());
        AppFixture f(config_for(sim, {{"token", RelaySim::TOKEN}}), AppFixture::fast_timing(), answers);
        // The conflict dialog is answered with this button when it appears.
        f.dialogs.queue_button(button);
        QStringList buttons;
        // Runs while a dialog is open: it records a message box's button texts, which are checked
        // after connecting.
        f.dialogs.inspect_with([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box == nullptr) return;
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            // The other desk signs out while the dialog is up.
            if (button == QMessageBox::Retry) sim.control("POST", "/_control/unbind");
        });
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(status_text(app), tr_key("status.connected"), LIMIT_MS);
        QVERIFY2(buttons.contains(tr_key("dlg.device_retry")) && buttons.contains(tr_key("dlg.device_other_token")),
                 qPrintable(buttons.join(QStringLiteral(" | "))));
        QCOMPARE(f.dialogs.titles().front(), tr_key("dlg.device_title"));
        QCOMPARE(QString::fromStdString(f.config()["token"].get<std::string>()), token_after);
        const auto claims = sim.requests("/api/claim");
        QCOMPARE(claims.size(), size_t{3});  // the other desk's, the refused one, the one that signed in
        // The refused claim and the successful claim carry the same device id, so resolving the
        // conflict does not create a new one.
        QCOMPARE(claims[1]["headers"]["X-Device-Id"].get<std::string>(),
                 claims[2]["headers"]["X-Device-Id"].get<std::string>());
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("/api/stream").empty(), LIMIT_MS);
    }

    // A revoked token with a stale name, an expiry date and a malformed JWT. The claim is refused
    // and the expiry dialog asks for a token, whose padded answer is trimmed. The second claim
    // keeps the stored device id.
    void aRefusedClaimAsksForANewTokenThatKeepsTheDeviceId() {
        RelaySim sim;
        const std::string device = ostrel::feed::new_device_id();
        AppFixture f(config_for(sim, {{"token", "revoked-token"},
                                      {"device_id", device},
                                      {"token_name", "Ana"},
                                      {"token_expires", "2030-01-01"},
                                      {"jwt", "not.a.jwt"}}),
                     AppFixture::fast_timing(), {std::string("  ") + RelaySim::TOKEN + " "});
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.titles(), QStringList{tr_key("dlg.token_expired_title")}, LIMIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(status_text(app), tr_key("status.connected"), LIMIT_MS);
        const auto claims = sim.requests("/api/claim");
        QCOMPARE(claims.size(), size_t{2});
        QCOMPARE(claims[1]["headers"]["X-Device-Id"].get<std::string>(), device);
        QCOMPARE(claims[1]["headers"]["Authorization"].get<std::string>(), std::string("Bearer ") + RelaySim::TOKEN);
        const Json conf = f.config();
        QCOMPARE(conf["token"].get<std::string>(), std::string(RelaySim::TOKEN));
        QCOMPARE(conf["device_id"].get<std::string>(), device);
        // The account name stored for the revoked token has been replaced.
        QVERIFY(conf["token_name"] != Json("Ana"));
        // The stream request came only after the new claim.
        for (const auto& request : sim.requests("/api/stream")) {
            QCOMPARE(request["headers"]["Authorization"].get<std::string>(), std::string("Bearer ") + RelaySim::TOKEN);
        }
    }

    // The first sign-in's account reply is held until a second sign-in has shown its own
    // account; when it lands it changes nothing.
    void aLateAccountFetchOfAnEarlierSignInIsDropped() {
        RelaySim sim;
        // The first account fetch is held, so its reply can be released only after the second
        // sign-in has finished.
        sim.set_faults({{"hold_next", "/api/me"}});
        Controlled c(Json{{"relay_host", sim.url()}});
        const std::string device_id = ostrel::feed::get_or_create_device_id(*c.conf);
        c.controller->claim_and_start(RelaySim::TOKEN, device_id);
        // Waiting until the held fetch is seen ensures the first sign-in's request is in flight
        // before the second sign-in starts.
        QTRY_COMPARE_WITH_TIMEOUT(sim.requests("/api/me").size(), size_t{1}, LIMIT_MS);
        c.controller->claim_and_start(RelaySim::MAGIC, device_id);
        QTRY_VERIFY_WITH_TIMEOUT(c.account->text().contains(QStringLiteral("Ana Trader")), LIMIT_MS);
        // Clearing the fault lets the held reply go out; the controller must log it as stale and
        // discard it.
        sim.set_faults({{"hold_next", ""}});
        QTRY_VERIFY_WITH_TIMEOUT(c.log_text().find("conta de um acesso anterior descartada") != std::string::npos,
                                 LIMIT_MS);
        // The stored name and the label still show the second sign-in's account.
        QCOMPARE(c.conf->get("token_name").get<std::string>(), std::string("Ana Trader"));
        QVERIFY(c.account->text().contains(QStringLiteral("Ana Trader")));
    }

    // An answer of Unicode blanks only counts as no answer.
    void aCancelledExpiryDialogLeavesTheClientWithoutFeed_data() {
        // No answer at all, versus one answer of non-breaking, ideographic and em spaces.
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("cancelled") << QStringList{};
        QTest::newRow("unicode blanks") << QStringList{QStringLiteral("\u00a0\u3000\u2003 ")};
    }

    // The prompt gets no usable token, so one dialog appears, and the status line and account
    // label show the expiry text in the fault colour. No stream opens, and the revoked token stays
    // stored.
    void aCancelledExpiryDialogLeavesTheClientWithoutFeed() {
        QFETCH(QStringList, answers);
        std::deque<std::string> given;
        for (const auto& answer : answers) given.push_back(answer.toStdString());
        RelaySim sim;
        AppFixture f(config_for(sim, {{"token", "revoked-token"}, {"token_name", "Ana"}}), AppFixture::fast_timing(),
                     given);
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.titles().size(), 1, LIMIT_MS);
        QCOMPARE(status_text(app), tr_key("status.token_expired"));
        QCOMPARE(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->property("ostrel_fg").toString(),
                 QStringLiteral("#c62828"));
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_token_info")->text(), tr_key("stat.token_expired"));
        QVERIFY(sim.requests("/api/stream").empty());
        QCOMPARE(f.config()["token"].get<std::string>(), std::string("revoked-token"));
    }

    // days_ahead offsets the local date, and a non-null expires replaces it verbatim. Today and
    // seven days ahead warn, while eight days ahead and yesterday do not. An impossible month or
    // an empty string drops the date part entirely.
    void theAccountLabelWarnsInTheLastWeek_data() {
        QTest::addColumn<int>("days_ahead");
        QTest::addColumn<QString>("expires");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("with_date");
        QTest::newRow("today") << 0 << QString() << true << true;
        QTest::newRow("in 7 days") << 7 << QString() << true << true;
        QTest::newRow("in 8 days") << 8 << QString() << false << true;
        QTest::newRow("yesterday") << -1 << QString() << false << true;
        QTest::newRow("month 13") << 0 << QStringLiteral("2027-13-01") << false << false;
        QTest::newRow("empty") << 0 << QStringLiteral("") << false << false;
    }
    void theAccountLabelWarnsInTheLastWeek() {
        QFETCH(int, days_ahead);
        QFETCH(QString, expires);
        QFETCH(bool, warn);
        QFETCH(bool, with_date);
        using namespace ostrel::iso_time;
        const Date day = add_days(local_date(now()), days_ahead);
        // isNull rather than isEmpty, so the empty row reaches the config as an empty expiry
        // instead of the computed date.
        std::string text = expires.isNull() ? format_date(day) : expires.toStdString();
        Controlled c(Json{{"token_name", "Ana Souza"}, {"token_expires", text}});
        c.controller->refresh_token_label();
        const std::string iso = format_date(day);
        // Rearranges the ISO year-month-day by substring positions into day/month/year, the form
        // the label shows.
        const QString date = QString::fromStdString(iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4));
        // With a date, the label shows the name, the word expira and the date, plus a warning sign
        // when a warning is expected; otherwise it shows only the name.
        const QString expected =
            with_date ? QStringLiteral("👤 Ana Souza  expira %1%2").arg(date, warn ? QStringLiteral(" ⚠") : QString())
                      : QStringLiteral("👤 Ana Souza");
        QCOMPARE(c.account->text(), expected);
    }
};

QTEST_MAIN(SignInUiTest)
#include "app_signin_test.moc"
