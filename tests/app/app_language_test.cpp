// The language switch on a real App: the account line, every strip that is up and the
// toolbar's buttons are drawn again in the new language, and no visible text of the
// window is left in the language before.
#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "app_fixture.h"
#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips_controller.h"
#include "banners/update_strip.h"
#include "feedview/reader_place.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "support/relay_sim.h"
#include "ui/widgets.h"
#include "util/iso_time.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feed::make_event;
using namespace ostrel::testing;
namespace i18n = ostrel::i18n;
namespace iso_time = ostrel::iso_time;

namespace {

constexpr int BOUND_MS = 15000;

QString t(const std::string& key, const i18n::Vars& vars = {}) { return QString::fromStdString(i18n::t(key, vars)); }

Json notice_with_link_and_countdown() {
    const auto expiry = iso_time::now() + std::chrono::hours(2);
    return Json{{"notices", Json::array({{{"id", "n1"},
                                          {"text", "Manutenção"},
                                          {"link", "https://example.com/aviso"},
                                          {"countdown", true},
                                          {"expires_at", iso_time::format_utc(expiry)}}})}};
}

// One text on the window and what it must read in the active language: the whole text,
// or its start when the rest is a time or a name.
struct Shown {
    const char* what;
    std::function<QString(const App&)> actual;
    std::function<QString()> expected;
    bool whole = true;
};

// The fixed start of a message, up to its one placeholder.
QString start_of(const std::string& key, const std::string& placeholder) {
    return t(key, {{placeholder, "\x01"}}).section(QChar(1), 0, 0);
}

Json item(const std::string& hash) {
    return Json{{"hash", hash}, {"manchete", "Manchete " + hash}, {"impacto", 50}, {"sentimento", "neutro"}};
}

// A catalogue text as a whole-text pattern: each placeholder stands for any text.
QRegularExpression pattern_of(const std::string& text) {
    QString p = QRegularExpression::escape(QString::fromStdString(text));
    p.replace(QRegularExpression(QStringLiteral(R"(\\\{\w+\\\})")), QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(p), QRegularExpression::DotMatchesEverythingOption);
}

// The fixed characters of a catalogue text, placeholders left out.
qsizetype fixed_length(const std::string& text) {
    return QString::fromStdString(text).remove(QRegularExpression(QStringLiteral(R"(\{\w+\})"))).trimmed().size();
}

// The catalogue texts of `lang`, and those of the other languages that differ from it
// (long enough not to match by chance).
struct Catalogue {
    std::vector<QRegularExpression> own;
    std::vector<std::pair<std::string, QRegularExpression>> foreign;  // key, pattern
    explicit Catalogue(const std::string& lang) {
        for (const std::string& key : i18n::catalogue_keys()) {
            const std::string* mine = i18n::catalogue_text(lang, key);
            const std::string& text = mine ? *mine : *i18n::catalogue_text("pt", key);
            own.push_back(pattern_of(text));
            for (auto other : i18n::LANGS) {
                const std::string* theirs = i18n::catalogue_text(other, key);
                if (theirs && *theirs != text && fixed_length(*theirs) >= 3)
                    foreign.emplace_back(key, pattern_of(*theirs));
            }
        }
    }
    // The key of another language's text that `shown` reads as, when no text of this
    // language reads as it.
    std::optional<std::string> stale(const QString& shown) const {
        if (shown.trimmed().isEmpty()) return std::nullopt;
        for (const auto& p : own) {
            if (p.match(shown).hasMatch()) return std::nullopt;
        }
        for (const auto& [key, p] : foreign) {
            if (p.match(shown).hasMatch()) return key;
        }
        return std::nullopt;
    }
};

// Every text the window shows or says: labels, buttons, menu entries, tooltips and
// accessible names of the visible widgets.
std::vector<std::pair<QString, QString>> visible_texts(QWidget* root) {
    std::vector<std::pair<QString, QString>> out;  // what, text
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        const QString what =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w)) out.emplace_back(what, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out.emplace_back(what, button->text());
        out.emplace_back(what + QStringLiteral(" tooltip"), w->toolTip());
        out.emplace_back(what + QStringLiteral(" name"), w->accessibleName());
        out.emplace_back(what + QStringLiteral(" description"), w->accessibleDescription());
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->menu()) {
            for (QAction* a : button->menu()->actions()) out.emplace_back(what + QStringLiteral(" menu"), a->text());
        }
    }
    return out;
}

}  // namespace

class AppLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ostrel::testing::neutral_language(); }

    void theSwitchRedrawsTheAccountLineTheStripsAndTheToolbar() {
        AppFixture f(R"({"relay_host": "", "token_name": "Ana Souza", "token_expires": "2030-01-01"})");
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::NOTICE, notice_with_link_and_countdown()));
        app.queue().put(make_event(ostrel::feed::events::VERSION, Json{{"latest", "99.0.0"}}));
        QTRY_VERIFY_WITH_TIMEOUT(!app.strips_controller().strips().update().isHidden() && !app.strips_controller().strips().notices().rows().empty(), BOUND_MS);
        app.strips_controller().render_holiday_banner(holiday_today_reply());
        QVERIFY(!app.strips_controller().strips().holiday().isHidden());
        const auto* notice = app.strips_controller().strips().notices().rows().front();
        QVERIFY(notice->open_button() && notice->countdown());

        const Shown table[] = {
            {"account line", [](const App& a) { return part<QLabel>(a.widgets(), "lbl_token_info")->text(); },
             [] {
                 return t("stat.user_expires", {{"name", "Ana Souza"}, {"date", "01/01/2030"}, {"warn", ""}});
             }},
            {"topics button", [](const App& a) { return part<QPushButton>(a.widgets(), "btn_topics")->text(); },
             [] { return t("bar.topics"); }},
            {"clear button", [](const App& a) { return part<QPushButton>(a.widgets(), "btn_clear")->text(); },
             [] { return t("bar.clear"); }},
            {"alarm button", [](const App& a) { return part<QPushButton>(a.widgets(), "btn_alarm")->text(); },
             [] { return t("bar.alarm_on"); }},
            {"update download", [](const App& a) { return a.strips_controller().strips().update().download_button()->text(); },
             [] { return t("update.download"); }},
            {"notice open", [notice](const App&) { return notice->open_button()->text(); },
             [] { return t("notice.open"); }},
            {"notice countdown", [notice](const App&) { return notice->countdown()->text(); },
             [] { return QStringLiteral(" · ") + start_of("notice.publishes_in", "time"); }, false},
            {"holiday", [](const App& a) { return a.strips_controller().strips().holiday().label()->text(); },
             [] { return start_of("holiday.today", "body"); }, false},
        };
        for (const char* lang : {"pt", "en", "es"}) {
            app.change_language(lang);
            for (const Shown& shown : table) {
                const QString actual = shown.actual(app);
                const QString expected = shown.expected();
                if (shown.whole ? actual != expected : !actual.startsWith(expected)) {
                    QFAIL(qPrintable(QStringLiteral("%1 in %2: \"%3\", not \"%4\"")
                                         .arg(QLatin1String(shown.what), QLatin1String(lang), actual, expected)));
                }
            }
        }
    }

    // With the connection line, every strip, the marker of new items and the counter up,
    // each switch leaves no text of the window, strips and status bar in another language.
    void noVisibleTextIsLeftInTheLanguageBefore() {
        AppFixture f(R"({"relay_host": "", "token_name": "Ana Souza", "token_expires": "2030-01-01"})");
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::NOTICE, notice_with_link_and_countdown()));
        app.queue().put(make_event(ostrel::feed::events::VERSION, Json{{"latest", "99.0.0"}}));
        app.queue().put(ostrel::feed::make_status_event({"status.reconnecting", Json{{"s", 5}}}));
        for (int i = 0; i < 40; ++i) app.queue().put(make_event("news", item("h" + std::to_string(i))));
        QTRY_VERIFY_WITH_TIMEOUT(!app.strips_controller().strips().update().isHidden() && !app.strips_controller().strips().notices().rows().empty(), BOUND_MS);
        app.strips_controller().render_holiday_banner(holiday_today_reply());
        QVERIFY(!app.strips_controller().strips().holiday().isHidden());
        // Scrolled up, a new item shows the marker.
        part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")
            ->scroll_bar()
            ->triggerAction(QAbstractSlider::SliderToMinimum);
        app.queue().put(make_event("news", item("late")));
        app.poll_once();
        QVERIFY(part<ostrel::feedview::ReaderPlace>(app.widgets(), "reader")->marker()->isVisible());

        for (const char* lang : {"en", "es", "pt", "en"}) {
            app.change_language(lang);
            const Catalogue catalogue(lang);
            for (const auto& [what, text] : visible_texts(app.root())) {
                if (const auto key = catalogue.stale(text)) {
                    QFAIL(qPrintable(QStringLiteral("%1 in %2: \"%3\" is %4 of another language")
                                         .arg(what, QLatin1String(lang), text, QString::fromStdString(*key))));
                }
            }
            QCOMPARE(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->text(),
                     t("status.reconnecting", {{"s", "5"}}));
            QCOMPARE(app.strips_controller().strips().update().label()->text(), t("update.new_version", {{"latest", "99.0.0"}}));
        }
    }

    // The toolkit's own dialog buttons speak the client's language, those of a dialog
    // already open included, and back to English.
    void theToolkitsDialogButtonsFollowTheLanguage() {
        AppFixture f(R"({"relay_host": "", "language": "es"})");
        App& app = *f.app;
        QDialogButtonBox open_box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const struct {
            const char* lang;
            const char* cancel;
        } table[] = {{"es", "Cancelar"}, {"en", "Cancel"}, {"pt", "Cancelar"}, {"en", "Cancel"}};
        for (const auto& row : table) {
            app.change_language(row.lang);
            const QString cancel = QString::fromUtf8(row.cancel);
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), cancel);
            QTRY_COMPARE_WITH_TIMEOUT(open_box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                                      cancel, BOUND_MS);
            QMessageBox question(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                                 QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(question.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), cancel);
        }
    }

    void theExpiryNoticeOfTheAccountLineFollowsTheLanguage() {
        RelaySim sim;  // refuses the token; the expiry dialog is cancelled
        AppFixture f(Json{{"relay_host", sim.url()}, {"token", "revoked-token"}, {"token_name", "Ana"}}.dump());
        App& app = *f.app;
        QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(app.widgets(), "lbl_token_info")->text(), t("stat.token_expired"),
                                  BOUND_MS);
        app.change_language("en");
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_token_info")->text(), QStringLiteral("token expired"));
    }
};

QTEST_MAIN(AppLanguageTest)
#include "app_language_test.moc"
