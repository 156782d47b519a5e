// The view/hide and share actions of feed items, on the feed controller signed in at the
// relay simulator, which holds the article texts and receives the share reports.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "app/ui_support.h"
#include "feed_view_support.h"
#include "i18n/i18n.h"

using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

// Expected labels of the view action in its shown and hidden states and of the share action; each
// joins icon and word with a no-break space (U+00A0), and the tests compare whole labels, so a
// change to the translated text must be made here too.
const QString SEE = QString::fromUtf8("📄\u00a0Ver matéria");
const QString HIDE = QString::fromUtf8("📄\u00a0Ocultar matéria");
const QString SHARE = QString::fromUtf8("🔗\u00a0Compartilhar");

// Builds a news item with a fixed headline and fields around a chosen hash and "corpo"; the tests
// below show that clicking the view action fetches from /api/news/<hash> and draws this "corpo"
// text under the item.
Json article(const std::string& hash, const std::string& corpo) {
    return news(hash, "Vale anuncia recompra",
                {{"sentimento", "positivo"},
                 {"resumo", "Programa de até 10% das ações."},
                 {"ativos", "VALE3"},
                 {"fonte", "Valor"},
                 {"link", "https://valor.example/vale"},
                 {"corpo", corpo}});
}

// Counts the requests the simulator recorded for one article's text path; the tests use it to
// prove whether a click started a fetch.
size_t fetches(const RelaySim& sim, const std::string& hash) { return sim.requests("/api/news/" + hash).size(); }

// Publishes item 0, whose text the relay sends `delay_ms` late, and clicks its view action.
void view_slowly(SimFeedRig& s, const std::string& hash, const std::string& text, int delay_ms) {
    s.publish(article(hash, text));
    // Set only after publish has returned with the item in the feed, so the delay is in place for
    // the fetch the click starts.
    s.sim.set_faults(Json{{"delay_ms", delay_ms}});
    click_tag(s.view(), q("ver_0"));
}

}  // namespace

// Qt Test runs init before each slot, and each slot builds its own rig, so no test shares a relay,
// feed or registry with another.
class ArticleActionsTest : public QObject {
    Q_OBJECT

  private slots:
    // Reset before every test so the expected labels hold even if an earlier test switched
    // language.
    void init() {
        ostrel::testing::neutral_language();
    }

    void viewShowsTheTextUnderTheActionLineAndHideRestoresTheItemExactly() {
        SimFeedRig s;
        // The CRLF in the body is expected to come out as a single line break, as the compare
        // below shows.
        s.publish(article("art1", "Primeiro parágrafo.\r\nSegundo parágrafo."));
        s.publish(news("art2", "Depois"));
        TaggedTextView& feed = s.view();
        // Taken before any click, so hiding can be checked against the exact original text, tags
        // and line looks.
        const FeedSnapshot before = snapshot(feed);

        click_tag(feed, q("ver_0"));
        // The label turns to HIDE only once the text has arrived, so this also waits for the
        // fetch.
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(feed, q("ver_0")), HIDE, 20000);
        const auto body = feed.tag_ranges(q("artbody_0"));
        QCOMPARE(body.size(), size_t{1});
        QCOMPARE(feed.text(body.front()), q("\nPrimeiro parágrafo.\nSegundo parágrafo."));
        // The character at start+3 lies inside the artbody_0 range, so its two tags are artbody_0
        // and the item's family tag pos_body, from "positivo".
        QCOMPARE(feed.tags_at(body.front().start + 3).size(), 2);
        QVERIFY(feed.tags_at(body.front().start + 3).contains(q("pos_body")));
        // Right under the action line, before the line break that ended it.
        QCOMPARE(feed.text({body.front().start - static_cast<int>(SHARE.size()), body.front().start}), SHARE);
        // The action line's own break and the next item's leading break follow the body, so art2
        // stays apart.
        QCOMPARE(feed.text({body.front().end, body.front().end + 2}), q("\n\n"));
        QCOMPARE(s.feed().actions().entries().at(0).expanded, true);

        click_tag(feed, q("ver_0"));
        // Hiding must remove exactly what viewing added, leaving text, tags and looks identical to
        // the snapshot.
        QCOMPARE(snapshot(feed), before);
        // The text stays stored after hiding, which lets the next click redraw it without asking
        // the relay.
        QCOMPARE(s.feed().actions().entries().at(0).loaded, true);

        click_tag(feed, q("ver_0"));  // loaded: shown again without a fetch
        QCOMPARE(tag_text(feed, q("ver_0")), HIDE);
        // Three clicks, one request.
        QCOMPARE(fetches(s.sim, "art1"), size_t{1});
    }

    void anEmptyRelayTextShowsTheNoTextNotice() {
        SimFeedRig s;
        s.publish(article("empty1", ""));
        click_tag(s.view(), q("ver_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("ver_0")), HIDE, 20000);
        // An empty relay text is replaced by a notice, still under artbody_0 and after the leading
        // break.
        QCOMPARE(tag_text(s.view(), q("artbody_0")), q("\n(sem texto completo para esta notícia)"));
    }

    void aFailedFetchRelabelsAndTheNextClickFetchesAgain() {
        SimFeedRig s;
        s.publish(article("fail1", "Texto."));
        // The relay answers 503 on the article-text path, so the fetch fails.
        s.sim.set_faults(Json{{"status", {{"/api/news/{hash}", 503}}}});
        click_tag(s.view(), q("ver_0"));
        // Right after the click, before any answer, the action shows the loading label.
        QCOMPARE(tag_text(s.view(), q("ver_0")), q("📄\u00a0Carregando…"));
        // Said at the item, on its action, and not on the status line.
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("ver_0")),
                                  SEE + q(" · ⚠\u00a0falha ao carregar, clique para tentar de novo"), 20000);
        // The failure is reported only on the action label; no status line is posted.
        QVERIFY(s.rig->statuses.empty());
        QVERIFY(!s.feed().actions().entries().at(0).loaded);
        // Either the body tag was never created or it covers no text.
        QVERIFY(!s.view().knows_tag(q("artbody_0")) || s.view().tag_ranges(q("artbody_0")).empty());

        s.sim.clear_faults();
        click_tag(s.view(), q("ver_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("artbody_0")), q("\nTexto."), 20000);
        // The first, failed request plus the retry.
        QCOMPARE(fetches(s.sim, "fail1"), size_t{2});
    }

    void clicksWhileTheTextIsOnItsWayStartNoSecondFetch() {
        SimFeedRig s;
        view_slowly(s, "slow1", "Devagar.", 600);
        // A second click while the delayed fetch is pending.
        click_tag(s.view(), q("ver_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("ver_0")), HIDE, 20000);
        // The text is drawn once and only one request is made, so the pending click neither
        // doubled the body nor refetched.
        QCOMPARE(s.view().tag_ranges(q("artbody_0")).size(), size_t{1});
        QCOMPARE(fetches(s.sim, "slow1"), size_t{1});
    }

    void aLateFetchAfterARebuildChangesNothing() {
        SimFeedRig s;
        view_slowly(s, "late1", "Tarde demais.", 1000);
        // Waits until the first request has reached the relay, so its answer is surely still on
        // the way when the feed is rebuilt.
        QTRY_VERIFY_WITH_TIMEOUT(fetches(s.sim, "late1") == 1, 20000);
        s.feed().rebuild_feed();  // item 0 is a new entry
        // The rebuilt item starts back at SEE and unloaded, unaffected by the pending answer.
        QCOMPARE(tag_text(s.view(), q("ver_0")), SEE);
        QVERIFY(!s.feed().actions().entries().at(0).loaded);
        // A view asked for after the rebuild is answered after the late one: only its
        // own text shows, once.
        click_tag(s.view(), q("ver_0"));
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("ver_0")), HIDE, 20000);
        QCOMPARE(s.view().tag_ranges(q("artbody_0")).size(), size_t{1});
        // The stale request plus the one made after the rebuild.
        QCOMPARE(fetches(s.sim, "late1"), size_t{2});
    }

    void aLateFetchForATrimmedItemOnlyStoresTheText() {
        SimFeedRig s;
        view_slowly(s, "gone1", "Guardado.", 1000);
        // FEED_MAX_LINES quote lines push item 0's lines out of the bounded view while its text is
        // still pending.
        for (int i = 0; i < ostrel::feedview::FeedState::FEED_MAX_LINES; ++i)
            s.feed().insert_quote(Json{{"cotacao_t0", i}});
        QVERIFY(s.view().tag_ranges(q("ver_0")).empty());
        // The late text is still kept in registry entry 0 even though the item is no longer drawn.
        QTRY_COMPARE_WITH_TIMEOUT(s.feed().actions().entries().at(0).text, std::string("Guardado."), 20000);
        QVERIFY(s.view().tag_ranges(q("artbody_0")).empty());
        // Nothing of the stored text reaches the view.
        QVERIFY(!s.view().text().contains(q("Guardado.")));
    }

    void shareCopiesTheAddressReportsItAndRelabelsForAWhile() {
        SimFeedRig s("//");  // trailing slashes on the relay address
        s.publish(article("sh1", "x"));
        // A known clipboard value, so the test can tell whether the click replaced it.
        QGuiApplication::clipboard()->setText(q("antes"));
        click_tag(s.view(), q("share_0"));
        // The copied address is the relay address without the trailing slashes, followed by
        // /s/<hash>.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(s.sim.url() + "/s/sh1"));
        QCOMPARE(tag_text(s.view(), q("share_0")), q("✓\u00a0Link copiado"));
        // The share report is sent asynchronously, so the test polls for it.
        QTRY_VERIFY_WITH_TIMEOUT(!s.sim.requests("/api/telemetry").empty(), 20000);
        const Json report = s.sim.requests("/api/telemetry").front();
        // The report body is JSON naming the event and the shared hash.
        QVERIFY(Json::parse(report["body"].get<std::string>()) == (Json{{"event", "share"}, {"detail", "sh1"}}));
        // The report carries the configured token as a bearer credential.
        QCOMPARE(report["headers"]["Authorization"].get<std::string>(), std::string("Bearer ") + RelaySim::TOKEN);
        // The confirmation label returns to SHARE within ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(s.view(), q("share_0")), SHARE, 10000);
    }

    void shareDoesNothingWithoutARelayAddress() {
        FeedRig rig(Json{{"relay_host", ""}});
        rig.take({article("sh2", "x")});
        QGuiApplication::clipboard()->setText(q("antes"));
        click_tag(*rig.view, q("share_0"));
        // With an empty relay host, the click leaves both clipboard and label unchanged.
        QCOMPARE(QGuiApplication::clipboard()->text(), q("antes"));
        QCOMPARE(tag_text(*rig.view, q("share_0")), SHARE);
    }

    void theReadAloudActionIsDrawnOnlyWithSpeech() {
        // Both cases run, each on a fresh rig.
        for (const bool speech : {false, true}) {
            FeedRig rig;
            // Set before the item is taken, so the drawing sees it.
            rig.feed().actions().set_speech_available(speech);
            rig.take({article("r1", "x")});
            const QString read = speech ? QString::fromStdString(ostrel::i18n::t("feed.read")) : QString();
            QCOMPARE(tag_text(*rig.view, q("ler_0")), read);
            // Index 5 is the item's action line: leading empty line, meta, headline, summary,
            // assets line, then source and actions.
            const QString actions = lines_of(*rig.view).at(5);
            QVERIFY(actions.endsWith(SHARE));
            // With speech off, read is empty, so the check is for six blanks in a row, which must
            // not appear; actions are otherwise three blanks apart.
            QCOMPARE(actions.contains(q("   ") + read + q("   ")), speech);
        }
    }
};

QTEST_MAIN(ArticleActionsTest)
#include "article_actions_test.moc"
