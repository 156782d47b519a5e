// The topics and filters windows on their own, offscreen, with real clicks and typing:
// what each one shows, what it reports or stores after each action, and in which order.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "app/ui_support.h"
#include "i18n/i18n.h"
#include "selection/filters.h"
#include "selection/filters_window.h"
#include "selection/topics_window.h"
#include "support/qt/color.h"
#include "ui/themes.h"

using ostrel::Json;
using ostrel::selection::FiltersWindow;
using ostrel::selection::TopicsWindow;
using ostrel::testing::click;
using ostrel::testing::click_box;
using ostrel::testing::color_distance;
using ostrel::testing::q;

namespace {

// Compares Json by its dumped text, so QCOMPARE prints both sides readably on a mismatch, and key
// order and formatting count as well as values.
QString dump(const Json& value) { return QString::fromStdString(value.dump()); }

// Types the text key by key (QTest::keyClicks takes Latin-1 only).
void type(QLineEdit* entry, const QString& text) {
    // Each character goes as its own key event with Qt::Key_unknown and the character as text, so
    // the entry edits as under real typing, including characters such as "ã" or "ç". An empty text
    // sends nothing and leaves the entry as it was.
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Replaces the entry's text by typing.
void retype(QLineEdit* entry, const QString& text) {
    // Focus, select all, then one Backspace removes the old text. On an already empty entry the
    // Backspace does nothing. An empty `text` therefore leaves the entry empty, as the save test's
    // empty-name row needs.
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    type(entry, text);
}

// The colours painted inside `widget`: its background (the most frequent colour) and
// its text (the one farthest from the background).
struct Painted {
    // Both colours come from painted(); contrast() hands their "#rrggbb" names to the theme's
    // contrast_ratio. QColor::name drops alpha.
    QColor bg, text;
    double contrast() const {
        return ostrel::themes::contrast_ratio(bg.name().toStdString(), text.name().toStdString());
    }
};

// The pixels of `widget` as its window paints them (its own grab would leave out the
// background it lets show through).
QImage on_screen(QWidget* widget) {
    // The widget's top-left is mapped into window coordinates, and a rectangle of the widget's own
    // size is grabbed there. The pixels therefore line up with the widget's own coordinates, as
    // tick_box_fill relies on.
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

// Counts every pixel by colour, takes the commonest as background and the one farthest from it as
// text. On a widget painted in one colour, text stays equal to bg and contrast() is 1.
Painted painted(QWidget* widget) {
    const QImage image = on_screen(widget);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        // Alpha is forced to opaque so the same RGB with different alpha bits counts as one
        // colour.
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    }
    Painted out;
    // max_element returns the first of equal maxima, so on a tie the colour with the lowest QRgb
    // key in map order wins.
    out.bg = QColor(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    // Starting text at bg makes the first strictly farther colour replace it. Among colours at
    // equal distance, the one met first in map order stays.
    out.text = out.bg;
    for (const auto& [rgb, n] : counts) {
        if (color_distance(QColor(rgb), out.bg) > color_distance(out.text, out.bg)) out.text = QColor(rgb);
    }
    return out;
}

// The colour at the middle of a tick box's box.
QColor tick_box_fill(QCheckBox* box) {
    // initFrom copies the box's rect, state and palette into the option, so subElementRect places
    // the indicator as the style would for this box.
    QStyleOptionButton option;
    option.initFrom(box);
    // The indicator rectangle is in the box's own coordinates, which match on_screen(box)'s image,
    // so its centre can be read directly.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return on_screen(box).pixelColor(indicator.center());
}

// Colours within a color_distance of 24 of the palette's hex value count as the same. The theme
// tests check every expected colour through this.
bool near(QColor painted, const std::string& hex) {
    return color_distance(painted, QColor(QString::fromStdString(hex))) < 24;
}

// Waits until the window is really exposed, so later grabs and clicks hit painted widgets. QVERIFY
// here records a failure and returns only from show, so the calling test keeps running.
void show(QWidget& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// Mercados with two sub-topics (one of them with its own child, never listed), a root
// with a label that looks like markup, and a topic whose parent is unknown.
const Json TAXONOMY = Json::array({
    Json{{"id", "mercados"}, {"label", "Mercados"}, {"label_en", "Markets"}, {"is_financial", true}},
    Json{{"id", "acoes"}, {"label", "Ações"}, {"parent", "mercados"}, {"is_financial", true}},
    Json{{"id", "politica"}, {"label", "<b>Política</b> & cia"}},
    Json{{"id", "small_caps"}, {"label", "Small caps"}, {"parent", "acoes"}},
    Json{{"id", "cripto"}, {"label", "Cripto"}, {"parent", "mercados"}},
    Json{{"id", "orfao"}, {"parent", "sumiu"}},
});

// Wraps a TopicsWindow over TAXONOMY. `reported` records, in order, every (id, on) pair the
// window's callback hands over. `win` is a QPointer, so it reads null once the window object is
// destroyed; the close tests watch for exactly that.
struct TopicsHarness {
    std::vector<std::pair<std::string, bool>> reported;
    QPointer<TopicsWindow> win;

    // The callback captures `this`. The destructor deletes the window before the harness's members
    // go, so no report can reach a destroyed `reported`.
    explicit TopicsHarness(std::vector<std::string> selected, const char* theme = "light") {
        win = new TopicsWindow(nullptr, ostrel::themes::palette(theme), TAXONOMY, selected,
                               [this](const std::vector<std::string>& ids, bool on) {
                                   // One callback call may name several ids. Each becomes its own
                                   // entry with the same flag, so `reported` is flat.
                                   for (const std::string& id : ids) reported.emplace_back(id, on);
                               });
    }
    // When the window already destroyed itself, data() is null and the delete does nothing.
    ~TopicsHarness() { delete win.data(); }
    // rows().at(i) throws on an index past the listed rows, instead of reading past them.
    QCheckBox* box(size_t i) const { return win->rows().at(i).box; }
};

// Builds one filter with the same key order as the window's stored filters, so dump() comparisons
// match text for text.
Json rule(const char* name, const char* sentence, bool active) {
    return Json{{"name", name}, {"sentence", sentence}, {"active", active}};
}

// The headline doubles as the item's hash. For the filter tests only the text matters.
Json news(const char* headline) { return Json{{"hash", headline}, {"manchete", headline}}; }

// A filters window over a list owned here; `persisted` holds the list as each save
// stored it.
struct FiltersHarness {
    // The filter list the window edits in place through hooks.filters.
    Json list;
    // Items the window can count matches against. Only the "test" action reads them, through
    // for_each_item.
    std::vector<Json> items;
    // A copy of the list after each persist, in call order. Its size is how many saves happened.
    std::vector<Json> persisted;
    // How many times the window asked for the feed to be rebuilt.
    int rebuilds = 0;
    QPointer<FiltersWindow> win;

    explicit FiltersHarness(Json initial, std::vector<Json> remembered = {})
        : list(std::move(initial)), items(std::move(remembered)) {
        FiltersWindow::Hooks hooks;
        // Returns a reference, so the window's adds, edits and deletes land directly in `list`.
        hooks.filters = [this]() -> Json& { return list; };
        // Sanitizes `list` in place before copying it. After any save, `list` and persisted.back()
        // are therefore equal.
        hooks.persist = [this] {
            list = ostrel::filters::sanitize(list);
            persisted.push_back(list);
        };
        hooks.rebuild = [this] { ++rebuilds; };
        // Calls `fn` once per remembered item, in vector order. With no items the count runs over
        // nothing.
        hooks.for_each_item = [this](const FiltersWindow::ItemFn& fn) {
            for (const Json& item : items) fn(item);
        };
        win = new FiltersWindow(nullptr, ostrel::themes::palette("dark"), std::move(hooks));
    }
    ~FiltersHarness() { delete win.data(); }
    // Returns a reference into rows(). The tests fetch rows again after deletes rather than
    // keeping these across them.
    const FiltersWindow::Row& row(size_t i) const { return win->rows().at(i); }
    QStringList names() const {
        QStringList out;
        // Row order matches the stored list's order, so this shows both what is listed and where.
        for (const auto& row : win->rows()) out << row.name->text();
        return out;
    }
};

}  // namespace

// Each test opens its own TopicsWindow through TopicsHarness, so no window state carries over
// between tests.
class TopicsWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest calls init before every test function. The language is a global that several tests
    // switch, so each test starts in Portuguese.
    void init() { ostrel::i18n::set_language("pt"); }

    // The expected box texts per language. Financial topics carry a suffix and first-level
    // children an "└ " prefix. A topic with no label shows its id. The ampersand is doubled
    // because a check box turns a single "&" into a shortcut mark, and "&&" shows one literal "&".
    void listsTopicsInDisplayOrderIndentedByDepth_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("pt") << "pt"
                            << QStringList{q("Mercados (mercado)"), q("└ Ações (mercado)"), q("└ Cripto"),
                                           q("<b>Política</b> && cia"), q("orfao")};
        QTest::newRow("en") << "en"
                            << QStringList{q("Markets (market)"), q("└ Ações (market)"), q("└ Cripto"),
                                           q("<b>Política</b> && cia"), q("orfao")};
    }
    // Sets the row's language before the harness exists, so the window is built in it rather than
    // relabelled.
    void listsTopicsInDisplayOrderIndentedByDepth() {
        QFETCH(QString, lang);
        QFETCH(QStringList, texts);
        ostrel::i18n::set_language(lang.toStdString());
        // "sumiu" is selected but is no topic. It gets no row and ticks nothing, so only acoes and
        // politica come out ticked.
        TopicsHarness h({"acoes", "politica", "sumiu"});
        show(*h.win);

        // Children are grouped under their parent (acoes and cripto follow mercados, though
        // politica comes between them in TAXONOMY). small_caps at depth two is absent. orfao,
        // whose parent is unknown, is listed at root depth.
        const std::vector<std::pair<std::string, int>> expected{
            {"mercados", 0}, {"acoes", 1}, {"cripto", 1}, {"politica", 0}, {"orfao", 0}};
        QCOMPARE(h.win->rows().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& row = h.win->rows()[i];
            QCOMPARE(row.id, expected[i].first);
            QCOMPARE(row.depth, expected[i].second);
            QCOMPARE(row.box->text(), texts[int(i)]);
            // Indentation is an exact x position: depth 0 at ROOT_PAD, depth 1 at ROOT_PAD +
            // DEPTH_PAD.
            QCOMPARE(row.box->x(), TopicsWindow::ROOT_PAD + TopicsWindow::DEPTH_PAD * row.depth);
            QCOMPARE(row.box->isChecked(), row.id == "acoes" || row.id == "politica");
        }
        QCOMPARE(h.win->windowTitle(), lang == q("pt") ? q("Tópicos do feed") : q("Feed topics"));
        // The first row's box takes keyboard focus when the window opens.
        QCOMPARE(QApplication::focusWidget(), h.box(0));
    }

    // Uses row 3, politica, whose label carries both markup and an ampersand.
    void labelsAreShownAsTheyAre() {
        TopicsHarness h({});
        show(*h.win);
        // A box that rendered its text as markup or a shortcut would show it narrower.
        const QFontMetrics metrics(h.box(3)->font());
        QVERIFY(h.box(3)->sizeHint().width() > metrics.horizontalAdvance(q("<b>Política</b> & cia")));
        // Every QLabel in the window uses plain text, so none of them turns a label into markup
        // either.
        for (QLabel* label : h.win->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // politica starts ticked. The clicks untick politica, tick acoes, tick mercados by Space, then
    // tick politica again. Each action reports exactly one id, in that order. Ticking mercados
    // reports only mercados and leaves cripto unticked.
    void togglingReportsAndTheTickFollows() {
        TopicsHarness h({"politica"}, "dark");
        show(*h.win);
        click_box(h.box(3));
        click_box(h.box(1));
        // keyClick sends Space straight to box 0, so no focus change is needed first.
        QTest::keyClick(h.box(0), Qt::Key_Space);
        click_box(h.box(3));
        const std::vector<std::pair<std::string, bool>> expected{
            {"politica", false}, {"acoes", true}, {"mercados", true}, {"politica", true}};
        QVERIFY(h.reported == expected);
        QVERIFY(h.box(0)->isChecked() && h.box(1)->isChecked() && h.box(3)->isChecked());
        QVERIFY(!h.box(2)->isChecked());
    }

    // Read from painted pixels, in both themes and after a switch while the window is
    // open: every label reads at 4.5:1, and a ticked box is told from an unticked one.
    void everyRowReadsAndTicksShowInBothThemesAndAfterASwitch() {
        // Built in dark and shown, then recoloured by apply_colors in each pass of the loop.
        TopicsHarness h({"politica"}, "dark");
        show(*h.win);
        // Dark first matches the build palette. Light then dark again checks that a switch there
        // and back still leaves every row right.
        for (const char* theme : {"dark", "light", "dark"}) {
            const auto& c = ostrel::themes::palette(theme);
            h.win->apply_colors(c);
            for (size_t i = 0; i < h.win->rows().size(); ++i) {
                const bool ticked = h.win->rows()[i].id == "politica";
                QCOMPARE(h.box(i)->isChecked(), ticked);
                // A ticked box's centre shows the palette's link colour and an unticked one the
                // window background, so a tick is read from pixels and not only from isChecked.
                QVERIFY2(near(tick_box_fill(h.box(i)), ticked ? c.link_fg : c.bg), theme);
                const Painted row = painted(h.box(i));
                QVERIFY2(near(row.bg, c.bg), theme);
                // On failure the message names the theme, the row and both measured colours.
                QVERIFY2(row.contrast() >= 4.5, qPrintable(QStringLiteral("%1 row %2: %3 on %4")
                                                               .arg(QLatin1String(theme))
                                                               .arg(i)
                                                               .arg(row.text.name(), row.bg.name())));
            }
            // The Done button is held to the same 4.5:1 in every theme pass.
            QVERIFY(painted(h.win->done_button()).contrast() >= 4.5);
        }
    }

    void escapeClosesTheWindowAsDoneDoes() {
        TopicsHarness h({"politica"});
        show(*h.win);
        // Escape on any box, here box 2, closes the window. The harness then waits up to 20000 ms
        // for the QPointer to go null.
        QTest::keyClick(h.box(2), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(h.win.isNull(), 20000);
        // Closing reports nothing: only tick changes reach the callback.
        QVERIFY(h.reported.empty());
    }

    // relabel is called by hand after the language switch. The test expects the title, box texts,
    // Done button and instruction label all reworded, with the ticks untouched.
    void relabelRewordsAnOpenWindow() {
        TopicsHarness h({"politica"});
        show(*h.win);
        ostrel::i18n::set_language("en");
        h.win->relabel();
        QCOMPARE(h.win->windowTitle(), q("Feed topics"));
        QCOMPARE(h.box(0)->text(), q("Markets (market)"));
        QCOMPARE(h.box(1)->text(), q("└ Ações (market)"));
        QCOMPARE(h.win->done_button()->text(), q("Done"));
        QVERIFY(h.win->findChild<QLabel*>() != nullptr);
        QStringList labels;
        for (QLabel* label : h.win->findChildren<QLabel*>()) labels << label->text();
        // On failure it prints every label's text, joined by "|", to show what the window holds.
        QVERIFY2(labels.contains(q("Choose the topics you want to see in the feed:")), qPrintable(labels.join(QLatin1Char('|'))));
        QVERIFY(h.box(3)->isChecked());  // the ticks stay
    }

    // Starts in Portuguese, so the button reads "Pronto". A click on it closes the window and
    // destroys it, as the QPointer going null shows.
    void doneClosesAndDisposesOfTheWindow() {
        TopicsHarness h({});
        show(*h.win);
        QCOMPARE(h.win->done_button()->text(), q("Pronto"));
        click(h.win->done_button());
        QTRY_VERIFY_WITH_TIMEOUT(h.win.isNull(), 20000);
        QVERIFY(h.reported.empty());
    }
};

// Each test builds a FiltersHarness over its own list, so saves, rebuilds and window state never
// carry over between tests.
class FiltersWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The language is reset before every test, as in the topics tests.
    void init() { ostrel::i18n::set_language("pt"); }

    // Cases for adding. An empty or blank name becomes the sentence's first 24 characters:
    // "petroleo OU gas natural barato" gives "petroleo OU gas natural " with its trailing space
    // kept. A typed name and the sentence are trimmed. Characters, not bytes, are counted: "dólar
    // OU câmbio OU ações da bolsa" gives the 24-character "dólar OU câmbio OU ações".
    void addMakesAFilterThatIsOnAtOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("stored_name");
        QTest::addColumn<QString>("stored_sentence");
        QTest::newRow("named after its first 24 characters") << ""
                                                             << "petroleo OU gas natural barato"
                                                             << "petroleo OU gas natural "
                                                             << "petroleo OU gas natural barato";
        QTest::newRow("typed name trimmed") << "  Energia "
                                            << " petroleo -greve "
                                            << "Energia"
                                            << "petroleo -greve";
        QTest::newRow("blank name") << "   "
                                    << "dólar OU câmbio OU ações da bolsa"
                                    << "dólar OU câmbio OU ações"
                                    << "dólar OU câmbio OU ações da bolsa";
    }
    void addMakesAFilterThatIsOnAtOnce() {
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        QFETCH(QString, stored_name);
        QFETCH(QString, stored_sentence);
        FiltersHarness h(Json::array());
        show(*h.win);
        // With no filters the window shows an empty note. After the first add it is deleted and
        // the pointer reads null.
        QVERIFY(h.win->widgets().empty_note != nullptr);
        type(h.win->widgets().add_name, name);
        type(h.win->widgets().add_sentence, sentence);
        click(h.win->widgets().add);

        const Json added = rule(stored_name.toStdString().c_str(), stored_sentence.toStdString().c_str(), true);
        // One add means exactly one save and one rebuild, and the list holds just the new filter,
        // switched on.
        QCOMPARE(h.persisted.size(), size_t{1});
        QCOMPARE(dump(h.persisted[0]), dump(Json::array({added})));
        QCOMPARE(h.rebuilds, 1);
        QCOMPARE(h.names(), QStringList{stored_name});
        QCOMPARE(h.row(0).sentence->text(), stored_sentence);
        QVERIFY(h.row(0).active->isChecked());
        // Both add entries are cleared once the filter is added.
        QVERIFY(h.win->widgets().add_name->text().isEmpty() && h.win->widgets().add_sentence->text().isEmpty());
        QVERIFY(h.win->widgets().empty_note == nullptr);
    }

    // keyClicks is enough here, since the text is Latin-1.
    void addWithABlankSentenceDoesNothing() {
        FiltersHarness h(Json::array());
        show(*h.win);
        QTest::keyClicks(h.win->widgets().add_name, q("Nome"));
        QTest::keyClicks(h.win->widgets().add_sentence, q("   "));
        click(h.win->widgets().add);
        // A sentence of spaces counts as blank. Nothing is stored, no rebuild happens and the
        // empty note keeps its Portuguese text.
        QVERIFY(h.persisted.empty() && h.rebuilds == 0 && h.list.empty());
        QCOMPARE(h.win->widgets().empty_note->text(), q("Você ainda não criou filtros."));
    }

    // Saving trims the name but keeps the sentence as typed, spaces included. An empty name keeps
    // the old one ("Ouro"), while an empty sentence is stored as "". Only saving an active filter
    // rebuilds the feed, hence 1 for row 0 and 0 for the inactive row 1.
    void saveKeepsAnEmptyNameAndStoresTheSentenceAsTyped_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("active, empty name and sentence") << 0 << ""
                                                         << ""
                                                         << R"({"name":"Ouro","sentence":"","active":true})" << 1;
        QTest::newRow("inactive, renamed") << 1 << " Selic "
                                           << " selic  -copom"
                                           << R"({"name":"Selic","sentence":" selic  -copom","active":false})" << 0;
    }
    void saveKeepsAnEmptyNameAndStoresTheSentenceAsTyped() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        QFETCH(QString, stored);
        QFETCH(int, rebuilds);
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true), rule("Juros", "juros", false)}));
        show(*h.win);
        retype(h.row(row).name, name);
        retype(h.row(row).sentence, sentence);
        click(h.row(row).save);
        QCOMPARE(h.persisted.size(), size_t{1});
        // Only the saved row's element is compared. Its active flag stays as it was.
        QCOMPARE(dump(h.persisted[0][size_t(row)]), stored);
        QCOMPARE(h.rebuilds, rebuilds);
        QCOMPARE(h.row(row).name->text(), name);  // the row still shows what was typed
    }

    // The count's wording covers the empty case too: "0 de 0" when nothing is remembered.
    void testCountsTheRememberedItemsForTheTypedSentence_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("note");
        QTest::newRow("three remembered") << 3 << q("2 de 3 notícias carregadas casam com este filtro.");
        QTest::newRow("none remembered") << 0 << q("0 de 0 notícias carregadas casam com este filtro.");
    }
    void testCountsTheRememberedItemsForTheTypedSentence() {
        QFETCH(int, items);
        QFETCH(QString, note);
        // "Ouro sobe" and "OURO recua" match "ouro" regardless of case, so three items give 2 of
        // 3. resize keeps the first `items` entries, or none.
        std::vector<Json> remembered{news("Ouro sobe"), news("Prata cai"), news("OURO recua")};
        remembered.resize(size_t(items));
        FiltersHarness h(Json::array({rule("Metais", "prata", true)}), remembered);
        show(*h.win);
        // The stored sentence is "prata", yet the test uses the typed "ouro". Testing reads the
        // entry, not the list.
        retype(h.row(0).sentence, q("ouro"));
        click(h.row(0).test);
        QCOMPARE(h.row(0).count->text(), note);
        QVERIFY(h.persisted.empty() && h.rebuilds == 0);
        // The stored list is still the original: testing never saves.
        QCOMPARE(dump(h.list), dump(Json::array({rule("Metais", "prata", true)})));
    }

    // Deletes always save and rebuild, even for the inactive filter A.
    void deleteMovesTheRowsBelowUp() {
        FiltersHarness h(Json::array({rule("A", "a", false), rule("B", "b", true), rule("C", "c", false)}));
        show(*h.win);
        click(h.row(0).remove);
        QCOMPARE(h.names(), (QStringList{q("B"), q("C")}));
        QCOMPARE(dump(h.persisted.back()), dump(Json::array({rule("B", "b", true), rule("C", "c", false)})));
        QCOMPARE(h.rebuilds, 1);
        // The rows now act on their new positions.
        click_box(h.row(1).active);
        QCOMPARE(dump(h.list), dump(Json::array({rule("B", "b", true), rule("C", "c", true)})));
        click(h.row(0).remove);
        click(h.row(0).remove);
        QCOMPARE(dump(h.list), q("[]"));
        QVERIFY(h.win->rows().empty() && h.win->widgets().empty_note != nullptr);
        // Four rebuilds: the first delete, the tick, then one per further delete. The last delete
        // brings the empty note back.
        QCOMPARE(h.rebuilds, 4);
    }

    // Unticking the only active filter stores it off and leaves the list with no active filter,
    // which still rebuilds once. Space on the focused box ticks it back and rebuilds again.
    void switchingOffTheOnlyActiveFilterStoresItOff() {
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true), rule("Juros", "juros", false)}));
        show(*h.win);
        click_box(h.row(0).active);
        QCOMPARE(dump(h.persisted.back()[0]), dump(rule("Ouro", "ouro", false)));
        QVERIFY(!ostrel::filters::is_active(h.list));
        QCOMPARE(h.rebuilds, 1);
        h.row(0).active->setFocus();
        QTest::keyClick(h.row(0).active, Qt::Key_Space);
        QCOMPARE(dump(h.persisted.back()[0]), dump(rule("Ouro", "ouro", true)));
        QCOMPARE(h.rebuilds, 2);
    }

    // Both Return and keypad Enter, from either entry of a row, act like that row's button.
    void enterAddsInTheAddRowAndSavesInAFilterRow_data() {
        QTest::addColumn<bool>("in_name");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in the sentence") << false << int(Qt::Key_Return);
        QTest::newRow("keypad Enter in the name") << true << int(Qt::Key_Enter);
    }
    void enterAddsInTheAddRowAndSavesInAFilterRow() {
        QFETCH(bool, in_name);
        QFETCH(int, key);
        FiltersHarness h(Json::array({rule("Ouro", "ouro", false)}));
        show(*h.win);
        // Only the sentence is typed. The name left empty becomes the whole sentence, since "juros
        // -copom" is shorter than 24 characters.
        type(h.win->widgets().add_sentence, q("juros -copom"));
        QLineEdit* add_field = in_name ? h.win->widgets().add_name : h.win->widgets().add_sentence;
        add_field->setFocus();
        QTest::keyClick(add_field, Qt::Key(key));
        QCOMPARE(dump(h.list),
                 dump(Json::array({rule("Ouro", "ouro", false), rule("juros -copom", "juros -copom", true)})));
        QCOMPARE(h.persisted.size(), size_t{1});
        QCOMPARE(h.rebuilds, 1);
        QCOMPARE(h.names(), (QStringList{q("Ouro"), q("juros -copom")}));

        retype(h.row(0).name, q("Metais"));
        retype(h.row(0).sentence, q("ouro OU prata"));
        QLineEdit* row_field = in_name ? h.row(0).name : h.row(0).sentence;
        row_field->setFocus();
        QTest::keyClick(row_field, Qt::Key(key));
        QCOMPARE(h.persisted.size(), size_t{2});
        QCOMPARE(dump(h.list[0]), dump(rule("Metais", "ouro OU prata", false)));
        // The second Enter is a save of the inactive "Ouro". It adds a persist (2) but no rebuild,
        // which stays at 1.
        QCOMPARE(h.rebuilds, 1);  // an inactive filter's save leaves the feed as it is
    }

    void escapeClosesTheWindow() {
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true)}));
        show(*h.win);
        type(h.win->widgets().add_sentence, q("prata"));
        // Escape closes even with text in the add entry. Nothing is stored, so unadded text is
        // simply dropped.
        QTest::keyClick(h.win->widgets().add_sentence, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(h.win.isNull(), 20000);
        QVERIFY(h.persisted.empty());
    }

    // A sentence off the grammar is refused where it was typed (add, save or test),
    // with its reason on a line under the field, and nothing is stored; editing the
    // sentence takes the reason away.
    void aSentenceOffTheGrammarIsRefusedWithItsReason_data() {
        // The reason column holds translation keys. The test turns them into text with i18n::t, so
        // it passes in any language.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("reason");
        QTest::newRow("add, unclosed quote") << "add" << q("\"abc OU") << q("filters.error.quote");
        QTest::newRow("add, dangling operator") << "add" << q("abc OU") << q("filters.error.operator");
        QTest::newRow("save, lone sign") << "save" << q("ouro -") << q("filters.error.sign");
        QTest::newRow("save, operators only") << "save" << q("OU E") << q("filters.error.operator");
        QTest::newRow("save, blank phrase") << "save" << q("\"  \"") << q("filters.error.no_terms");
        QTest::newRow("test, unclosed quote") << "test" << q("ouro \"banco") << q("filters.error.quote");
    }
    void aSentenceOffTheGrammarIsRefusedWithItsReason() {
        QFETCH(QString, action);
        QFETCH(QString, sentence);
        QFETCH(QString, reason);
        const Json before = Json::array({rule("Ouro", "ouro", true)});
        FiltersHarness h(before, {news("ouro")});
        show(*h.win);
        // The action picks which entry, reason label and button are used: the add row's, or filter
        // row 0's for save and test.
        QLineEdit* field = action == q("add") ? h.win->widgets().add_sentence : h.row(0).sentence;
        QLabel* error = action == q("add") ? h.win->widgets().add_error : h.row(0).error;
        QPushButton* button = action == q("add")    ? h.win->widgets().add
                              : action == q("save") ? h.row(0).save
                                                    : h.row(0).test;
        // The reason line is hidden until a sentence is refused.
        QVERIFY(!error->isVisibleTo(h.win));
        retype(field, sentence);
        click(button);

        QCOMPARE(error->text(), QString::fromStdString(ostrel::i18n::t(reason.toStdString())));
        QVERIFY(error->isVisibleTo(h.win));
        // The reason's top lies at or below the entry's bottom edge, so it sits under the field
        // rather than beside it.
        QVERIFY(error->mapTo(h.win, QPoint(0, 0)).y() >= field->mapTo(h.win, QPoint(0, field->height())).y());
        QVERIFY(h.persisted.empty() && h.rebuilds == 0);
        QCOMPARE(dump(h.list), dump(before));
        QCOMPARE(field->text(), sentence);  // kept for mending
        // A refused test shows no count either.
        QVERIFY(h.row(0).count->text().isEmpty());

        // Appending " x" leaves the sentence just as invalid, yet the reason goes away: any edit
        // clears it, with no new check until the next action.
        type(field, q(" x"));
        QVERIFY(error->text().isEmpty() && !error->isVisibleTo(h.win));
    }

    // Both filters are active and each matches one of two items, so both counts read "1 de 2".
    void testCountsOnALineOfItsOwnUntilTheRowChanges() {
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true), rule("Prata", "prata", true)}),
                         {news("Ouro sobe"), news("Prata cai")});
        show(*h.win);
        // `first` stays a reference to row 0 across the clicks and typing below. None of them adds
        // or deletes a row.
        const auto& first = h.row(0);
        // The count line is hidden until a test fills it.
        QVERIFY(!first.count->isVisibleTo(h.win));
        click(first.test);
        click(h.row(1).test);
        const QString one = q("1 de 2 notícias carregadas casam com este filtro.");
        QCOMPARE(first.count->text(), one);
        QCOMPARE(h.row(1).count->text(), one);
        // Under the row's entries and buttons, not beside them.
        QVERIFY(first.count->isVisibleTo(h.win));
        QVERIFY(first.count->mapTo(h.win, QPoint(0, 0)).y() >=
                first.sentence->mapTo(h.win, QPoint(0, first.sentence->height())).y());
        QVERIFY(h.row(1).name->mapTo(h.win, QPoint(0, 0)).y() >=
                first.count->mapTo(h.win, QPoint(0, first.count->height())).y());

        // Editing row 0's sentence empties and hides only row 0's count. Editing row 1's name
        // clears row 1's, so any edit of a row drops its count.
        type(first.sentence, q("x"));
        QVERIFY(first.count->text().isEmpty() && !first.count->isVisibleTo(h.win));
        QCOMPARE(h.row(1).count->text(), one);  // another row's count stays
        type(h.row(1).name, q("s"));
        QVERIFY(h.row(1).count->text().isEmpty());
        // Testing and editing without saving store nothing and rebuild nothing.
        QVERIFY(h.persisted.empty() && h.rebuilds == 0);
    }

    // Deleting shows an undo bar naming the filter. Undo puts the filter back at its old place
    // with its active flag, then saves and rebuilds again, for 2 rebuilds in all.
    void aDeleteCanBeUndoneUntilTheNextEdit() {
        const Json three = Json::array({rule("A", "a", false), rule("B", "b", true), rule("C", "c", false)});
        FiltersHarness h(three);
        show(*h.win);
        const auto& bar = h.win->widgets();
        QVERIFY(!bar.undo_bar->isVisibleTo(h.win));
        click(h.row(1).remove);
        QCOMPARE(h.names(), (QStringList{q("A"), q("C")}));
        QVERIFY(bar.undo_bar->isVisibleTo(h.win));
        QCOMPARE(bar.undo_note->text(), q("Filtro \"B\" excluído."));
        QCOMPARE(bar.undo->text(), q("Desfazer"));
        click(bar.undo);
        QCOMPARE(dump(h.list), dump(three));
        QCOMPARE(dump(h.persisted.back()), dump(three));
        QCOMPARE(h.names(), (QStringList{q("A"), q("B"), q("C")}));
        QVERIFY(h.row(1).active->isChecked());
        QCOMPARE(h.rebuilds, 2);
        QVERIFY(!bar.undo_bar->isVisibleTo(h.win));

        // The last one, then another edit: the undo is gone.
        click(h.row(2).remove);
        QVERIFY(bar.undo_bar->isVisibleTo(h.win));
        click_box(h.row(0).active);
        QVERIFY(!bar.undo_bar->isVisibleTo(h.win));
        QCOMPARE(dump(h.list), dump(Json::array({rule("A", "a", true), rule("B", "b", true)})));

        // Nor does it wait for ever.
        h.win->set_undo_period(1);
        click(h.row(0).remove);
        QVERIFY(bar.undo_bar->isVisibleTo(h.win));
        QTRY_VERIFY_WITH_TIMEOUT(!bar.undo_bar->isVisibleTo(h.win), 20000);
        QCOMPARE(dump(h.list), dump(Json::array({rule("B", "b", true)})));
    }

    // The captions over the add row's entries and a refused sentence's reason, read from
    // painted pixels in both themes and after a switch.
    void captionsAndReasonsReadInBothThemes() {
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true)}));
        show(*h.win);
        const auto& w = h.win->widgets();
        QCOMPARE((QStringList{w.name_caption->text(), w.sentence_caption->text()}),
                 (QStringList{q("Nome"), q("Frase de busca")}));
        // Each caption starts no more than 4 pixels to the right of its entry, so it sits over the
        // entry's left edge.
        QVERIFY(w.name_caption->x() <= w.add_name->x() + 4 && w.sentence_caption->x() <= w.add_sentence->x() + 4);
        // "ouro OU" ends in an operator, so the save is refused and row 0's reason line is filled
        // before the colour passes.
        retype(h.row(0).sentence, q("ouro OU"));
        click(h.row(0).save);
        for (const char* theme : {"light", "dark", "light"}) {
            const auto& c = ostrel::themes::palette(theme);
            h.win->apply_colors(c);
            const Painted reason = painted(h.row(0).error);
            // A reason is painted in the palette's expired_fg on the window background, at 4.5:1
            // or more.
            QVERIFY2(near(reason.text, c.expired_fg) && near(reason.bg, c.bg), theme);
            QVERIFY2(reason.contrast() >= 4.5, theme);
            for (QLabel* caption : {w.name_caption, w.sentence_caption}) {
                const Painted p = painted(caption);
                QVERIFY2(near(p.bg, c.bg) && p.contrast() >= 4.5, theme);
            }
        }
    }

    // The refused save fills a reason and the delete shows the undo note. relabel must then reword
    // both, along with every fixed word and the empty note.
    void relabelRewordsAnOpenWindow() {
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true)}), {news("ouro")});
        show(*h.win);
        retype(h.row(0).sentence, q("\"ouro"));
        click(h.row(0).save);
        click(h.row(0).remove);
        ostrel::i18n::set_language("en");
        h.win->relabel();
        const auto& w = h.win->widgets();
        QCOMPARE(h.win->windowTitle(), q("My filters"));
        QCOMPARE((QStringList{w.heading->text(), w.name_caption->text(), w.sentence_caption->text(), w.add->text(),
                              w.close->text(), w.undo->text(), w.undo_note->text(), w.empty_note->text()}),
                 (QStringList{q("My filters"), q("Name"), q("Search phrase"), q("Add"), q("Close"), q("Undo"),
                              q("Filter \"Ouro\" deleted."), q("You haven't created any filters yet.")}));
        // Undo after the switch rebuilds the row, and its button already reads "Save".
        click(w.undo);
        QCOMPARE(h.row(0).save->text(), q("Save"));
        // "||" counts as an operator here, so "a ||" is refused with the operator reason, shown in
        // English.
        retype(w.add_sentence, q("a ||"));
        click(w.add);
        QCOMPARE(w.add_error->text(), q("OR/AND without a term on one side."));
        ostrel::i18n::set_language("es");
        // A reason already shown is reworded by relabel into Spanish as well, matching the same
        // key's translation.
        h.win->relabel();
        QCOMPARE(w.add_error->text(), QString::fromStdString(ostrel::i18n::t("filters.error.operator")));
        QCOMPARE(w.add->text(), q("Añadir"));
    }

    // English is set before the window is built. The window opens at its fixed WIDTH x HEIGHT.
    void wordsFollowTheLanguageAndColoursThePalette() {
        ostrel::i18n::set_language("en");
        FiltersHarness h(Json::array({rule("Ouro", "ouro", true)}), {news("ouro")});
        show(*h.win);
        QCOMPARE(h.win->windowTitle(), q("My filters"));
        QCOMPARE(h.win->size(), QSize(FiltersWindow::WIDTH, FiltersWindow::HEIGHT));
        const auto& row = h.row(0);
        QCOMPARE((QStringList{row.save->text(), row.test->text(), row.remove->text(), h.win->widgets().add->text(),
                              h.win->widgets().close->text()}),
                 (QStringList{q("Save"), q("Test"), q("Delete"), q("Add"), q("Close")}));
        click(row.test);
        // One remembered item matching "ouro" gives the English "1 of 1".
        QCOMPARE(row.count->text(), q("1 of 1 loaded news match this filter."));
        const auto& dark = ostrel::themes::palette("dark");
        const Painted note = painted(row.count);
        // The count is painted in the dark palette's link colour on its background.
        QVERIFY(near(note.text, dark.link_fg) && near(note.bg, dark.bg));
        QVERIFY(note.contrast() >= 4.5);
        // The sentence entry is laid out wider than the name entry.
        QVERIFY(row.sentence->width() > row.name->width());
        // Close destroys the window and stores nothing.
        click(h.win->widgets().close);
        QTRY_VERIFY_WITH_TIMEOUT(h.win.isNull(), 20000);
        QVERIFY(h.persisted.empty());
    }
};

// One QApplication serves both test objects. Each qExec returns its own number of failed tests, so
// the process exits with their sum, zero when all pass. The topics tests run first.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TopicsWindowTest topics;
    FiltersWindowTest filters;
    const int failed_topics = QTest::qExec(&topics, argc, argv);
    const int failed_filters = QTest::qExec(&filters, argc, argv);
    return failed_topics + failed_filters;
}

#include "selection_windows_test.moc"
