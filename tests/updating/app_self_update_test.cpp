// The self-update against the relay simulator: on a real App, the start-up check, the
// consent question answered with a click, the download and the hand-over to the
// downloaded build; on the update controller alone, the refused downloads and a new build
// that cannot start. The "running executable" is a file of the test's own directory.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/app.h"
#include "app/app_fixture.h"
#include "relay/credentials.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "support/qt/config_rig.h"
#include "support/relay_sim.h"
#include "update/install.h"
#include "update/updater.h"
#include "updating/update_controller.h"
#include "util/version.h"

using ostrel::App;
using ostrel::Json;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

constexpr int BOUND_MS = 30000;
constexpr int WATCHDOG_STATUS = -1;

// The published build: a script that leaves a mark beside itself when it is started.
const std::string PUBLISHED = "#!/bin/sh\necho started > \"$0.started\"\n";

// A running executable, a published build and a simulator serving it.
struct Published {
    explicit Published(std::vector<std::string> sim_flags = {}) {
        write_file(exe, "old build");
        fs::permissions(exe, fs::perms(0755), fs::perm_options::replace);
        write_file(published_dir.file("OstrelMonitor"), PUBLISHED);
        for (const char* flag : {"--rate", "0", "--history", "0", "--quiet", "--update-file"}) {
            sim_flags.push_back(flag);
        }
        sim_flags.push_back(published_dir.file("OstrelMonitor"));
        sim = std::make_unique<RelaySim>(sim_flags);
    }

    std::string config(const std::string& relay = {}) const {
        return Json{{"relay_host", relay.empty() ? sim->url() : relay}, {"token", RelaySim::TOKEN}}.dump();
    }
    ostrel::AppTiming timing() const {
        ostrel::AppTiming timing = AppFixture::fast_timing();
        timing.executable = exe;
        return timing;
    }
    // The names in the executable's directory.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(exe_dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir exe_dir;
    TempDir published_dir;
    const std::string exe = exe_dir.file("OstrelMonitor");
    const std::string new_path = exe_dir.file("OstrelMonitor_new");
    std::unique_ptr<RelaySim> sim;
};

// Runs the App's UI loop until the App leaves it (its status), until `done` holds (then
// `done_status`), or until the bound runs out (WATCHDOG_STATUS).
int run_until(App& app, const std::function<bool()>& done, int done_status) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) QApplication::exit(done_status);
    });
    poll.start(20);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(WATCHDOG_STATUS); });
    watchdog.start(BOUND_MS);
    return app.run();
}

bool has(const AppFixture& f, const std::string& text) { return f.log.has(text); }

// The update controller alone, with what it uses: a shown window, config.json of its own
// directory (its log beside it) and the run's credentials.
struct Controlled : ConfigRig {
    explicit Controlled(const std::string& config_json, std::string executable)
        : ConfigRig(Json::parse(config_json)) {
        root->show();
        controller =
            std::make_unique<ostrel::updating::UpdateController>(*root, conf, creds, std::move(executable));
    }
    bool logged(const std::string& text) const { return log.has(text); }

    LogCapture log;
    DialogAnswerer dialogs;
    std::shared_ptr<ostrel::feed::SharedCredentials> creds = std::make_shared<ostrel::feed::SharedCredentials>();
    std::unique_ptr<ostrel::updating::UpdateController> controller;
};

}  // namespace

class SelfUpdateAppTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ostrel::testing::neutral_language(); }

    void noDownloadsNothingAndAsksAgainAtTheNextStart() {
        Published p;
        AppFixture f(p.config(), p.timing());
        f.dialogs.queue_button(QMessageBox::No);
        QTRY_VERIFY_WITH_TIMEOUT(has(f, "| INFO    | ostrel.client | auto-update recusado pelo usuário"), BOUND_MS);
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Atualização disponível")});
        const std::string text = ostrel::install::consent_text(ostrel::version::VERSION, "2.2.0");
        QCOMPARE(f.dialogs.texts(), QStringList{QString::fromStdString(text)});
        QVERIFY(p.sim->requests("/api/update/download/exe").empty());
        QCOMPARE(p.files(), std::vector<std::string>{"OstrelMonitor"});

        f.app.reset();  // nothing was remembered: the next start asks again
        f.app = std::make_unique<App>(f.dir.file("config.json"), p.timing());
        f.dialogs.queue_button(QMessageBox::No);
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.titles().size(), 2, BOUND_MS);
    }

    // The relay names the version: markup in it is shown as it is, never rendered.
    void theConsentQuestionShowsTheRelaysVersionAsPlainText() {
        Published p;
        const std::string version = "<b>9.9</b><img src=\"x.png\">";
        p.sim->set_faults({{"update_descriptor", {{"version", version}}}});
        AppFixture f(p.config(), p.timing());
        Qt::TextFormat format = Qt::AutoText;
        f.dialogs.inspect_with([&format](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) format = box->textFormat();
        });
        f.dialogs.queue_button(QMessageBox::No);
        QTRY_VERIFY_WITH_TIMEOUT(has(f, "| INFO    | ostrel.client | auto-update recusado pelo usuário"), BOUND_MS);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(f.dialogs.texts().value(0).contains(QString::fromStdString(version)));
    }

    void yesDownloadsVerifiesAndHandsOverToTheNewBuild() {
        Published p;
        AppFixture f(p.config(), p.timing());
        f.dialogs.queue_button(QMessageBox::Yes);
        QCOMPARE(run_until(
                     *f.app, [] { return false; }, 1),
                 0);  // the App left its loop with status 0
        QCOMPARE(read_file(p.new_path), PUBLISHED);
        QCOMPARE(fs::status(p.new_path).permissions(), fs::perms(0755));
        QCOMPARE(read_file(p.exe), std::string("old build"));
        QVERIFY(!f.app->root()->isVisible());
        QVERIFY(has(f, "download concluído: " + p.new_path + " (0.0 MB)"));
        QVERIFY(has(f, "| WARNING | ostrel.client.update | auto-atualização: " + p.new_path +
                           " disparado — encerrando p/ soltar o lock"));
        // The new build was started.
        QTRY_COMPARE_WITH_TIMEOUT(read_file(p.new_path + ".started"), std::string("started\n"), BOUND_MS);
    }

    // Each refusal logs its line, writes nothing beside the executable, and the client
    // keeps running.
    void refusalsLeaveNothingOnDiskAndKeepTheClientRunning() {
        struct Refusal {
            const char* name;
            Json faults;
            const char* relay;  // replaces the simulator's address; the event is then put by hand
            const char* line;
        };
        const Refusal refusals[] = {
            {"wrong digest",
             {{"update_descriptor", {{"sha256", std::string(64, '0')}}}},
             "",
             "| WARNING | ostrel.client.update | download corrompido (sha256 mismatch) — descartado"},
            {"download refused",
             {{"status", {{"/api/update/download/exe", 401}}}},
             "",
             "| WARNING | ostrel.client.update | update/download/exe retornou 401"},
            {"plain http to a host that is not loopback", Json::object(), "http://ostrel-update.invalid",
             "download de executável recusado: o relay não usa https nem é um endereço local"},
        };
        for (const Refusal& r : refusals) {
            Published p;
            p.sim->set_faults(r.faults);
            Controlled c(p.config(r.relay), p.exe);
            c.dialogs.queue_button(QMessageBox::Yes);
            if (*r.relay) {
                c.controller->on_update_info(ostrel::updater::UpdateInfo{"2.2.0", "", 0});
            } else {
                c.controller->check_update_async();
            }
            QVERIFY2(QTest::qWaitFor([&] { return c.logged(r.line); }, BOUND_MS), r.name);
            QCOMPARE(c.dialogs.titles(), QStringList{QStringLiteral("Atualização disponível")});
            QCOMPARE(p.files(), std::vector<std::string>{"OstrelMonitor"});
            QVERIFY2(!c.logged("auto-atualização:"), r.name);
            QVERIFY2(c.root->isVisible(), r.name);
        }
    }

    void aNewBuildThatCannotStartIsDeletedAndTheClientKeepsRunning() {
        Published p;
        Controlled c(p.config(), p.exe);
        write_file(p.new_path, "not a program");  // no execute permission
        c.controller->on_update_ready(p.new_path);
        const std::string line = "não foi possível iniciar " + p.new_path;
        QTRY_VERIFY_WITH_TIMEOUT(c.logged(line), BOUND_MS);
        QCOMPARE(p.files(), std::vector<std::string>{"OstrelMonitor"});
        QCOMPARE(read_file(p.exe), std::string("old build"));
        QVERIFY(c.root->isVisible());
    }
};

QTEST_MAIN(SelfUpdateAppTest)
#include "app_self_update_test.moc"
