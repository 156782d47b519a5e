// The main window: switches saved as they change, the impact entry, themes, the
// language menu and the clock's re-arm rule, on a real offscreen window.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <map>

#include "app_fixture.h"
#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips_controller.h"
#include "banners/update_strip.h"
#include "banners/window_clock.h"
#include "feedview/search_bar.h"
#include "feedview/search_controller.h"
#include "feedview/search_window.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "ui/focus_ring.h"
#include "ui/widgets.h"
#include "util/version.h"

using ostrel::App;
using ostrel::AppTiming;
using ostrel::Json;
using namespace ostrel::testing;

namespace {

// These read colours that the app stores as dynamic properties on widgets. An unset property reads
// as an empty string.
QString fg_of(QWidget* w) { return w->property("ostrel_fg").toString(); }
QString bg_of(QWidget* w) { return w->property("ostrel_bg").toString(); }

// The whole widget is grabbed and one pixel is read; the point must lie inside the widget.
QColor color_at(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// The focus widget after each Tab from the impact entry, once around the chain.
QList<QWidget*> tab_walk(App& app, int steps) {
    QList<QWidget*> seen;
    // The entry is focused with the Tab reason, as if it were reached by keyboard.
    part<QLineEdit>(app.widgets(), "impact_entry")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
        // Each Tab goes to whatever widget holds the focus at that moment, so the walk follows the
        // chain the app set up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    return seen;
}

// An App whose searches go to a closed port on this machine.
const char* const NO_RELAY = R"({"relay_host": "http://127.0.0.1:9"})";

void confirm_impact(App& app, const QString& text) {
    QLineEdit* entry = part<QLineEdit>(app.widgets(), "impact_entry");
    // The entry needs the focus for the key press to reach it. Return is the key that confirms the
    // value, which the tests then read back normalised.
    entry->setFocus();
    entry->setText(text);
    QTest::keyClick(entry, Qt::Key_Return);
}

}  // namespace

// Each private slot runs on a fresh AppFixture; _data slots add rows, and init runs before every
// function and row.
class AppWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ostrel::testing::neutral_language(); }

    void switchesAreSavedByteExactAsTheyChange() {
        AppFixture f;
        App& app = *f.app;
        // Each switch is clicked once, so each saved value is the opposite of its default. The
        // typed 150 is saved as 100, the top of the range.
        click(part<QPushButton>(app.widgets(), "btn_alarm"));
        click(part<QPushButton>(app.widgets(), "btn_voice"));
        click(part<QPushButton>(app.widgets(), "btn_theme"));
        click(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text"));
        click(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel"));
        confirm_impact(app, QStringLiteral("150"));
        app.change_language("en");
        // The whole file is compared, so key order, two-space indentation, the empty strings and
        // the missing final newline are all part of the format. The relay host is joined in from
        // the OSTREL_DEFAULT_RELAY_HOST macro by string-literal concatenation.
        const std::string expected =
            "{\n"
            "  \"relay_host\": \"" OSTREL_DEFAULT_RELAY_HOST
            "\",\n"
            "  \"token\": \"\",\n"
            "  \"token_name\": \"\",\n"
            "  \"token_expires\": \"\",\n"
            "  \"device_id\": \"\",\n"
            "  \"impact_min\": 100,\n"
            "  \"sound_alarm\": false,\n"
            "  \"sound_voice\": true,\n"
            "  \"log_text\": false,\n"
            "  \"log_excel\": false,\n"
            "  \"theme\": \"dark\",\n"
            "  \"dismissed_version\": \"\",\n"
            "  \"language\": \"en\",\n"
            "  \"filters\": []\n"
            "}";
        QCOMPARE(f.config_text(), expected);
    }

    void impactEntryIsNormalisedAndSaved_data() {
        // Each row pairs a typed text with the value it must become. Above 100 clamps to 100 and
        // below 0 to 0; blanks are trimmed and a plus sign is accepted; a fraction, letters or
        // nothing give 0, not their whole part or the old value.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved");
        QTest::newRow("above range") << QStringLiteral("150") << 100;
        QTest::newRow("negative") << QStringLiteral("-7") << 0;
        QTest::newRow("blanks") << QStringLiteral(" 35 ") << 35;
        QTest::newRow("sign") << QStringLiteral("+40") << 40;
        QTest::newRow("fraction") << QStringLiteral("12.5") << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void impactEntryIsNormalisedAndSaved() {
        QFETCH(QString, typed);
        QFETCH(int, saved);
        // Starting at 55 shows that an unreadable entry becomes 0 rather than keeping the previous
        // value.
        AppFixture f(R"({"impact_min": 55})");
        QCOMPARE(part<QLineEdit>(f.app->widgets(), "impact_entry")->text(), QStringLiteral("55"));
        confirm_impact(*f.app, typed);
        // The entry is rewritten with the normalised number: " 35 " then reads "35" and "abc"
        // reads "0".
        QCOMPARE(part<QLineEdit>(f.app->widgets(), "impact_entry")->text(), QString::number(saved));
        // The saved value must be a JSON integer, not the typed string.
        QVERIFY(f.config()["impact_min"].is_number_integer());
        QCOMPARE(f.config()["impact_min"].get<int>(), saved);
    }

    void darkThemeStartsWithSunAndSwitchesBack() {
        AppFixture f(R"({"theme": "dark"})");
        App& app = *f.app;
        // In the dark theme the button shows ☀ and the feed is painted on #1c1c1e.
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_theme")->text(), QStringLiteral("☀"));
        QCOMPARE(bg_of(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")), QStringLiteral("#1c1c1e"));
        // The line is set to connected before the switch, so the check below sees whether the
        // state's colour is recomputed for the new theme.
        app.set_conn_status("x", ostrel::feed::Connection::connected);
        click(part<QPushButton>(app.widgets(), "btn_theme"));
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_theme")->text(), QStringLiteral("🌙"));
        QVERIFY(f.config()["theme"] == Json("light"));
        QCOMPARE(bg_of(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")), QStringLiteral("#ffffff"));
        QCOMPARE(fg_of(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")),
                 QStringLiteral("#137333"));  // still connected, light green
        // The status bar's first QLabel child carries the light bar colour.
        QCOMPARE(bg_of(part<QFrame>(app.widgets(), "statusbar")->findChild<QLabel*>()), QStringLiteral("#f0f0f0"));
    }

    void unknownThemeFallsBackToLight() {
        AppFixture f(R"({"theme": "solarized"})");
        // An unknown theme name gives the light theme, and the button shows the light theme's 🌙.
        QCOMPARE(f.app->preferences().theme().name, std::string("light"));
        QCOMPARE(part<QPushButton>(f.app->widgets(), "btn_theme")->text(), QStringLiteral("🌙"));
    }

    void alarmAndJournalSwitchesShowTheirState() {
        // log_text given as the integer 0 reads as off. log_excel is absent and starts on.
        AppFixture f(R"({"sound_alarm": false, "log_text": 0})");
        App& app = *f.app;
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_alarm")->text(), QStringLiteral("🔇 Alarme"));
        // Off shows the muted icon on #eeeeee; on shows the speaker on #e8f5e9.
        QCOMPARE(bg_of(part<QPushButton>(app.widgets(), "btn_alarm")), QStringLiteral("#eeeeee"));
        click(part<QPushButton>(app.widgets(), "btn_alarm"));
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_alarm")->text(), QStringLiteral("🔊 Alarme"));
        QCOMPARE(bg_of(part<QPushButton>(app.widgets(), "btn_alarm")), QStringLiteral("#e8f5e9"));

        QCOMPARE(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text")->text(), QStringLiteral("Log ✗"));
        // The off mark ✗ is painted #b91c1c and the on mark ✓ #137333.
        QCOMPARE(fg_of(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text")), QStringLiteral("#b91c1c"));
        QCOMPARE(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel")->text(), QStringLiteral("xlsx ✓"));
        QCOMPARE(fg_of(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel")), QStringLiteral("#137333"));
        click(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text"));
        QCOMPARE(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text")->text(), QStringLiteral("Log ✓"));
        // The value is saved as the JSON boolean true, not as the integer form it was read from.
        QVERIFY(f.config()["log_text"] == Json(true));
    }

    void languageMenuListsThreeEntriesAndRelabels() {
        AppFixture f(R"({"language": "en"})");
        App& app = *f.app;
        QComboBox* menu = part<QComboBox>(app.widgets(), "opt_lang");
        // The three codes BR, EN and ES, in that order, do not change with the language.
        QCOMPARE(menu->count(), 3);
        QCOMPARE(menu->itemText(0), QStringLiteral("BR"));
        QCOMPARE(menu->itemText(1), QStringLiteral("EN"));
        QCOMPARE(menu->itemText(2), QStringLiteral("ES"));
        QCOMPARE(menu->currentText(), QStringLiteral("EN"));
        // In English the clear button reads "Clear".
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_clear")->text(), QStringLiteral("Clear"));

        // Switching relabels the window at once and saves the choice.
        app.change_language("es");
        QCOMPARE(menu->currentText(), QStringLiteral("ES"));
        QVERIFY(f.config()["language"] == Json("es"));
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_clear")->text(), QStringLiteral("Limpiar"));
        QCOMPARE(part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->button->text(),
                 QStringLiteral("🔍 Buscar"));
        QCOMPARE(part<QPushButton>(app.widgets(), "btn_alarm")->text(), QStringLiteral("🔊 Alarma"));
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_impact")->text(), QStringLiteral("Impacto ≥"));
        // There are still three entries after the switch, none added twice.
        QCOMPARE(menu->count(), 3);
        QCOMPARE(menu->itemText(0), QStringLiteral("BR"));
    }

    void unknownConfiguredLanguageGivesPortuguese() {
        // LANG names English, so a Portuguese result shows that an unknown configured language
        // falls back to pt, not to the system language. The variable stays set for the tests that
        // follow in this process.
        qputenv("LANG", "en_US.UTF-8");
        AppFixture f(R"({"language": "de"})");
        QCOMPARE(ostrel::i18n::get_lang(), std::string("pt"));
        QCOMPARE(part<QPushButton>(f.app->widgets(), "btn_topics")->text(), QStringLiteral("Tópicos"));
    }

    void emptyLanguageFollowsTheSystemAndIsNotWritten() {
        // The system locale is Spanish only while the app starts. It is reset right after, so
        // later tests do not inherit it.
        qputenv("LC_ALL", "es_ES.UTF-8");
        AppFixture f(R"({"language": ""})");
        qputenv("LC_ALL", "C.UTF-8");
        QCOMPARE(ostrel::i18n::get_lang(), std::string("es"));
        // The file must read exactly as written: the detected language is not saved over the empty
        // value.
        QCOMPARE(f.config_text(), std::string(R"({"language": ""})"));
    }

    void withoutTokenTheConnectionLabelSaysSo() {
        // A token made only of blanks counts as no token.
        AppFixture f(R"({"token": "   "})");
        QCOMPARE(part<ostrel::ui::ElidingLabel>(f.app->widgets(), "connection_line")->text(),
                 QStringLiteral("sem token — reinicie o app"));
    }

    void statusBarReadsInOrderWithVersionAndCount() {
        AppFixture f;
        const auto& w = f.app->widgets();
        // The version label is "v" followed by the built version string.
        QCOMPARE(part<QLabel>(w, "lbl_version")->text(),
                 QStringLiteral("v") + QString::fromUtf8(ostrel::version::VERSION));
        QCOMPARE(part<QLabel>(w, "lbl_count")->text(), QStringLiteral("0 notícias"));
        // The status bar reads left to right: account, xlsx switch, text-log switch, count,
        // version, clock.
        QVERIFY(part<QLabel>(w, "lbl_token_info")->x() < part<ostrel::ui::ClickLabel>(w, "lbl_log_excel")->x());
        QVERIFY(part<ostrel::ui::ClickLabel>(w, "lbl_log_excel")->x() <
                part<ostrel::ui::ClickLabel>(w, "lbl_log_text")->x());
        QVERIFY(part<ostrel::ui::ClickLabel>(w, "lbl_log_text")->x() < part<QLabel>(w, "lbl_count")->x());
        QVERIFY(part<QLabel>(w, "lbl_count")->x() < part<QLabel>(w, "lbl_version")->x());
        QVERIFY(part<QLabel>(w, "lbl_version")->x() < part<QLabel>(w, "lbl_clock")->x());
        QCOMPARE(part<QFrame>(w, "statusbar")->height(), 24);
        const auto& strips = *part<ostrel::banners::Strips>(w, "strips");
        // geometry().bottom() is the header's last pixel row, so +1 is the first row below it.
        QCOMPARE(strips.y(), part<QFrame>(w, "header")->geometry().bottom() + 1);  // right below the header
        // All four strips start hidden, and so does the search bar's help.
        for (QWidget* strip : std::initializer_list<QWidget*>{&strips.update(), &strips.notices(), &strips.holiday(),
                                                              &strips.weekend()}) {
            QVERIFY(!strip->isVisible());
        }
        QVERIFY(!part<ostrel::feedview::SearchBar>(w, "search_bar")->help->isVisible());
    }

    void tabVisitsEveryControlInVisualOrderWithAVisibleFrame() {
        AppFixture f;
        App& app = *f.app;
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        QList<QWidget*> expected;
        // A widget with a focus proxy hands the focus to the proxy, so the proxy is what the walk
        // will see.
        for (QWidget* w : app.widgets().tab_order()) expected << (w->focusProxy() ? w->focusProxy() : w);
        // The walk starts on the first control without recording it. That control leaves the list
        // and comes back as the last step after one full round.
        expected.removeFirst();
        expected << part<QLineEdit>(app.widgets(), "impact_entry");  // and round again
        // One Tab per expected entry; the last one wraps to the start.
        const QList<QWidget*> seen = tab_walk(app, static_cast<int>(expected.size()));
        QCOMPARE(seen, expected);
        // Left to right along a row, then down to the next one.
        QWidget* root = app.root();
        // The last pair, the wrap back to the start, is left out of the reading-order check.
        for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
            const QRect a(seen[i - 1]->mapTo(root, QPoint()), seen[i - 1]->size());
            const QRect b(seen[i]->mapTo(root, QPoint()), seen[i]->size());
            // The next control must either start below the previous one's centre line, on a new
            // row, or reach into its row and lie further right.
            QVERIFY2(b.top() > a.center().y() || (b.center().y() >= a.top() && b.left() > a.left()),
                     seen[i]->metaObject()->className());
        }
        // A frame in the palette's link colour around the control reached, in both themes.
        for (int pass = 0; pass < 2; ++pass) {
            // From the clear button, Backtab must land on the theme button, its predecessor in the
            // chain.
            part<QPushButton>(app.widgets(), "btn_clear")->setFocus(Qt::BacktabFocusReason);
            QTest::keyClick(part<QPushButton>(app.widgets(), "btn_clear"), Qt::Key_Backtab);
            QWidget* theme = part<QPushButton>(app.widgets(), "btn_theme");
            QCOMPARE(QApplication::focusWidget(), theme);
            QCOMPARE(part<ostrel::ui::FocusRing>(app.widgets(), "focus_ring")->target(), theme);
            const QColor link(QString::fromStdString(app.preferences().colors().link_fg));
            // The ring is checked at the middle of the button's left edge and at the middle of its
            // bottom edge.
            QCOMPARE(color_at(theme, QPoint(0, theme->height() / 2)), link);
            QCOMPARE(color_at(theme, QPoint(theme->width() / 2, theme->height() - 1)), link);
            // The second pass repeats in the other theme, with the link colour read again from the
            // palette in force.
            app.toggle_theme();
        }
        // Focus given by mouse must show no ring.
        part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->entry->setFocus(Qt::MouseFocusReason);
        QVERIFY(part<ostrel::ui::FocusRing>(app.widgets(), "focus_ring")->target() == nullptr);
    }

    // A click on a toolbar button takes the focus from the impact entry (and shows no
    // frame), so the next key typed does not edit the threshold.
    void aClickedButtonTakesTheFocusFromTheImpactEntry() {
        AppFixture f;
        App& app = *f.app;
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        QLineEdit* entry = part<QLineEdit>(app.widgets(), "impact_entry");
        const QString before = entry->text();
        for (QPushButton* b :
             {part<QPushButton>(app.widgets(), "btn_voice"), part<QPushButton>(app.widgets(), "btn_clear"),
              part<QPushButton>(app.widgets(), "btn_alarm")}) {
            // The entry gets mouse focus, and then the click must move the focus to the button.
            entry->setFocus(Qt::MouseFocusReason);
            click(b);
            QCOMPARE(QApplication::focusWidget(), b);
            QVERIFY(part<ostrel::ui::FocusRing>(app.widgets(), "focus_ring")->target() == nullptr);
            // The keys go to the focused button, so the entry's text must stay as it was.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            QCOMPARE(entry->text(), before);
        }
        // Enter and Space press a focused button as a click does.
        part<QPushButton>(app.widgets(), "btn_voice")->setFocus(Qt::TabFocusReason);
        // Each key press is checked by reading the saved file, so a switch must be saved as soon
        // as it flips.
        const Json voice = f.config()["sound_voice"];
        QTest::keyClick(part<QPushButton>(app.widgets(), "btn_voice"), Qt::Key_Return);
        const Json flipped = f.config()["sound_voice"];
        QVERIFY(flipped != voice);
        QTest::keyClick(part<QPushButton>(app.widgets(), "btn_voice"), Qt::Key_Space);
        QVERIFY(f.config()["sound_voice"] != flipped);
    }

    // Ctrl+Q ends the client as closing the window does, also when closing only hides it
    // in the tray.
    void ctrlQQuits_data() {
        QTest::addColumn<QString>("config");
        QTest::newRow("plain") << QString();
        QTest::newRow("close to tray") << QStringLiteral(R"({"close_to_tray": true})");
    }
    void ctrlQQuits() {
        QFETCH(QString, config);
        AppFixture f(config.toStdString());
        // The QPointer turns null when the window is deleted.
        QPointer<QWidget> root = f.app->root();
        QApplication::setActiveWindow(root);
        QVERIFY(QTest::qWaitForWindowActive(root));
        // Ctrl+Q is sent to the search entry, a text field, and must still quit.
        QTest::keyClick(part<ostrel::feedview::SearchBar>(f.app->widgets(), "search_bar")->entry, Qt::Key_Q,
                        Qt::ControlModifier);
        // Either outcome passes, the window destroyed or only hidden, within 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(root.isNull() || !root->isVisible(), 10000);
    }

    // F1 and the "?" button open the list of shortcuts in the active language, coloured
    // by the theme in force; Escape closes it.
    void theShortcutsListOpensInTheActiveLanguageAndTheme() {
        AppFixture f;
        App& app = *f.app;
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        // Each case gives a language, whether F1 or the "?" button opens the list, and the
        // expected title and quit description.
        const struct {
            const char* lang;
            bool by_f1;
            const char* title;
            const char* quit;
        } cases[] = {
            {"pt", true, "Atalhos de teclado", "Sai do programa"},
            {"en", false, "Keyboard shortcuts", "Quits the program"},
            {"es", true, "Atajos de teclado", "Sale del programa"},
        };
        for (const auto& c : cases) {
            app.change_language(c.lang);
            // Each case also switches theme, so consecutive cases run in opposite themes and the
            // background check follows the palette in force.
            app.toggle_theme();
            app.root()->activateWindow();  // as the window manager does when the list closes
            QVERIFY(QTest::qWaitForWindowActive(app.root()));
            if (c.by_f1) {
                QTest::keyClick(part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->entry, Qt::Key_F1);
            } else {
                click(part<QPushButton>(app.widgets(), "btn_help"));
            }
            QDialog* dialog = nullptr;
            // The assignment inside the condition keeps the dialog found by the object name
            // "shortcuts" for the checks below, once it is visible.
            QTRY_VERIFY_WITH_TIMEOUT(
                (dialog = app.root()->findChild<QDialog*>(QStringLiteral("shortcuts"))) && dialog->isVisible(), 10000);
            QCOMPARE(dialog->windowTitle(), QString::fromUtf8(c.title));
            QStringList texts;
            for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
            // The labels must include the Ctrl+Q key text, the quit description in the case's
            // language and the J / K keys. Failures print all the texts joined by |.
            QVERIFY2(texts.contains(QStringLiteral("Ctrl+Q")), qPrintable(texts.join(u'|')));
            QVERIFY2(texts.contains(QString::fromUtf8(c.quit)), qPrintable(texts.join(u'|')));
            QVERIFY(texts.contains(QStringLiteral("J / K")));
            const QColor bg(QString::fromStdString(app.preferences().colors().bg));
            // Pixel (2, 2) samples the dialog's surface, which must be the palette's bg.
            QCOMPARE(dialog->grab().toImage().pixelColor(2, 2), bg);
            QTest::keyClick(dialog, Qt::Key_Escape);
            // Escape must remove the dialog, not just hide it: findChild must no longer find it.
            QTRY_VERIFY_WITH_TIMEOUT(app.root()->findChild<QDialog*>(QStringLiteral("shortcuts")) == nullptr, 10000);
        }
    }

    // Every control has an accessible name in the active language, and the feed is a
    // text with a name and a description.
    void everyControlHasAnAccessibleNameInTheActiveLanguage() {
        AppFixture f;
        App& app = *f.app;
        std::map<std::string, QStringList> names;  // language -> the names in tab order
        for (const char* lang : {"pt", "en", "es"}) {
            app.change_language(lang);
            QStringList seen;
            // Every control in tab order needs a non-blank name, in each language.
            for (QWidget* w : app.widgets().tab_order()) {
                QVERIFY2(!w->accessibleName().trimmed().isEmpty(), w->metaObject()->className());
                seen << w->accessibleName();
            }
            // The feed's focus proxy carries the same name, so the name is the same whichever of
            // the two holds the focus.
            QCOMPARE(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->focusProxy()->accessibleName(),
                     part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->accessibleName());
            QVERIFY(!part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->accessibleDescription().isEmpty());
            QVERIFY(!part<QLineEdit>(app.widgets(), "impact_entry")->accessibleDescription().isEmpty());
            // The language popup's list is named as the box is.
            QCOMPARE(part<QComboBox>(app.widgets(), "opt_lang")->view()->accessibleName(),
                     QString::fromStdString(ostrel::i18n::t("lang.label")));
            names[lang] = seen;
        }
        // The names change with the language: the Portuguese and English lists differ, and so do
        // the English and Spanish ones.
        QVERIFY(names["pt"] != names["en"]);
        QVERIFY(names["en"] != names["es"]);
        QVERIFY(names["en"].contains(QStringLiteral("Minimum impact")));
        QVERIFY(names["en"].contains(QStringLiteral("News feed")));
        // A switch's name says its state.
        const QString alarm = part<QPushButton>(app.widgets(), "btn_alarm")->accessibleName();
        part<QPushButton>(app.widgets(), "btn_alarm")->click();
        QVERIFY(part<QPushButton>(app.widgets(), "btn_alarm")->accessibleName() != alarm);
        QVERIFY(part<QPushButton>(app.widgets(), "btn_alarm")
                    ->accessibleName()
                    .startsWith(QStringLiteral("Alarma sonora: ")));
    }

    void theJournalSwitchesAnswerTheKeyboard() {
        AppFixture f;
        App& app = *f.app;
        QApplication::setActiveWindow(app.root());
        // The Tab reason puts the focus there as if by keyboard; log_excel starts on.
        part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel")->setFocus(Qt::TabFocusReason);
        // Space turns the xlsx log off and Return turns it back on, each saved at once.
        QTest::keyClick(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel"), Qt::Key_Space);
        QVERIFY(f.config()["log_excel"] == Json(false));
        QTest::keyClick(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel"), Qt::Key_Return);
        QVERIFY(f.config()["log_excel"] == Json(true));
    }

    // The zoom keys and the window's place reach the next run through the configuration.
    void zoomAndPlaceCarryOverToTheNextRun() {
        AppFixture f(NO_RELAY);
        QApplication::setActiveWindow(f.app->root());
        QVERIFY(QTest::qWaitForWindowActive(f.app->root()));
        // Two zoom steps take the feed's default font to 12.0 points, which is saved as 120.
        QTest::keyClick(f.app->root(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(f.app->root(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(
            part<ostrel::feedview::TaggedTextView>(f.app->widgets(), "feed")->document()->defaultFont().pointSizeF(),
            12.0);
        f.app->root()->setGeometry(40, 30, 720, 500);
        // The platform may apply the geometry later, so QTRY waits until it reads back.
        QTRY_COMPARE(f.app->root()->geometry(), QRect(40, 30, 720, 500));
        // Closing destroys the window, after which root() returns nullptr and the zoom and the
        // place are in the file.
        f.app->root()->close();
        QTRY_VERIFY(f.app->root() == nullptr);
        QVERIFY(f.config()["zoom"] == Json(120));

        // A second App on the same configuration file stands for the next run. Its window must
        // have the saved geometry and zoom even before it is shown.
        f.app = std::make_unique<App>(f.dir.file("config.json"), AppFixture::fast_timing());
        QCOMPARE(f.app->root()->geometry(), QRect(40, 30, 720, 500));
        QCOMPARE(
            part<ostrel::feedview::TaggedTextView>(f.app->widgets(), "feed")->document()->defaultFont().pointSizeF(),
            12.0);
        f.app->root()->show();
        // Showing the window must not move or resize it.
        QTRY_COMPARE(f.app->root()->geometry(), QRect(40, 30, 720, 500));
    }

    void ctrlFEscapeAndEnterDriveTheSearch() {
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        QLineEdit* entry = part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->entry;
        // The focus starts on another control, so Ctrl+F must move it.
        part<QPushButton>(app.widgets(), "btn_alarm")->setFocus();
        QTest::keyClick(app.root(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), entry);
        // Escape in the search entry hands the focus to the feed.
        QTest::keyClick(entry, Qt::Key_Escape);
        QVERIFY(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->hasFocus());

        QTest::keyClick(app.root(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(entry, QStringLiteral("petrobras"));
        // Return runs the search and opens its window. With NO_RELAY the request goes to the
        // closed local port.
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(app.search().window());
        ostrel::feedview::SearchWindow* win = app.search().window();
        QApplication::setActiveWindow(win);
        QVERIFY(QTest::qWaitForWindowActive(win));
        QTest::keyClick(win, Qt::Key_Escape);
        // Escape closes the window, and the controller drops it within 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!app.search().window(), 10000);
    }

    void iconButtonAndJournalSwitchesHaveTooltipsInEachLanguage() {
        AppFixture f;
        App& app = *f.app;
        QStringList seen;
        // Three languages times three widgets give nine tooltips, collected in order.
        for (const char* lang : {"pt", "en", "es"}) {
            app.change_language(lang);
            for (QWidget* w :
                 std::initializer_list<QWidget*>{part<QPushButton>(app.widgets(), "btn_theme"),
                                                 part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_text"),
                                                 part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel")}) {
                QVERIFY(!w->toolTip().isEmpty());
                seen << w->toolTip();
            }
        }
        // removeDuplicates returns how many entries it removed, so 0 means all nine differ.
        QCOMPARE(seen.removeDuplicates(), 0);  // nine texts, each language its own
        // Each language adds three in the same order, so index 3 is the first English tooltip, the
        // theme button's.
        QCOMPARE(seen[3], QStringLiteral("Switch light/dark theme"));
    }

    void theVoiceSwitchShowsItsOnStateInTheLightTheme() {
        AppFixture f(R"({"theme": "light", "sound_voice": false})");
        App& app = *f.app;
        QPushButton* voice = part<QPushButton>(app.widgets(), "btn_voice");
        // pos_fg is the colour expected at the button's bottom edge once voice is on.
        const QColor mark(QString::fromStdString(app.preferences().colors().pos_fg));
        // The lambda samples the middle of the button's bottom pixel row.
        const auto bottom = [&] { return color_at(voice, QPoint(voice->width() / 2, voice->height() - 1)); };
        const QSize size = voice->size();
        QVERIFY(bottom() != mark);
        click(voice);
        QVERIFY(app.preferences().switches().voice);
        QCOMPARE(bottom(), mark);
        // The mark must not change the button's size.
        QCOMPARE(voice->size(), size);
    }

    void clockTicksAndReArmsJustAfterEachSecond() {
        // The delay runs from the current millisecond within the second to the next tick. 970
        // waits 50 and lands 20 ms past the next second, 200 waits 800 and lands on it, and 0
        // waits a full second.
        QCOMPARE(ostrel::banners::WindowClock::rearm_delay(970), 50);
        QCOMPARE(ostrel::banners::WindowClock::rearm_delay(200), 800);
        QCOMPARE(ostrel::banners::WindowClock::rearm_delay(0), 1000);
        AppTiming fast = AppFixture::fast_timing();
        // A 10 ms first tick lets the label fill quickly.
        fast.clock_first_ms = 10;
        AppFixture f({}, fast);
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(f.app->widgets(), "lbl_clock")->text().isEmpty(), 10000);
        // The clock shows two digits each for hours, minutes and seconds, and nothing else.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(part<QLabel>(f.app->widgets(), "lbl_clock")->text())
                    .hasMatch());
    }

    // Hidden (in the tray) the clock stops; shown again it ticks at once and goes on.
    void clockStopsWhileTheWindowIsHidden() {
        AppTiming fast = AppFixture::fast_timing();
        fast.clock_first_ms = 10;
        AppFixture f({}, fast);
        auto* clock = part<QLabel>(f.app->widgets(), "lbl_clock");
        QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 10000);
        f.app->root()->hide();
        // The pause may follow the hide only after events run, so QTRY waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(f.app->strips_controller().clock_paused(), 10000);
        // Clearing the label before showing lets the check below see a new tick.
        clock->clear();
        f.app->root()->show();
        // No event loop turn is allowed here, so showing must resume the clock and tick at once,
        // filling the label as show() returns.
        QVERIFY(!f.app->strips_controller().clock_paused());
        QVERIFY(!clock->text().isEmpty());
    }

    // Closing destroys the window; the timers that draw in it (the pump, the clock, the
    // strips' loop) end with it instead of reaching for widgets that are gone.
    void timersEndWithTheClosedWindow() {
        AppTiming fast = AppFixture::fast_timing();
        // The first clock tick and the strips' first run both come due 300 ms after start.
        fast.clock_first_ms = 300;
        fast.banner_first_ms = 300;
        AppFixture f({}, fast);
        QPointer<QWidget> root = f.app->root();
        root->close();
        // The window must be destroyed, not just hidden, within 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(root.isNull(), 10000);
        QTest::qWait(800);  // the first clock tick and strips' loop come due after the window has gone
    }
};

QTEST_MAIN(AppWindowTest)
#include "app_window_test.moc"
