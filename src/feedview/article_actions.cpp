/*
 * Draws the see, read and share actions after each feed item in the tagged text view and handles
 * their clicks. It keeps a registry of entries keyed by the item number `n`, each with a fresh id
 * and tag names built from `n`. See and read fetch the full text in a worker on first use, then
 * expand the body inline or read it aloud. Fetch results and reading ends are checked against the
 * entry's id, and for readings against its reading number, so results for a pruned or redrawn
 * entry are dropped. Labels change in place by replacing the first range of the action's tag.
 */
#include "feedview/article_actions.h"

#include <iterator>

#include "audio/audio.h"
#include "feedview/item_drawing.h"
#include "feedview/share.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "storage/config.h"
#include "ui/themes.h"
#include "ui/widgets.h"
#include "ui/worker.h"

namespace ostrel::feedview {

using ui::qs;

namespace {

// How long the share action shows its outcome before turning back into the share label.
constexpr int SHARE_RELABEL_MS = 2000;

// What reading an entry speaks: its article text, else its headline and summary joined
// by ". ", whichever of the two is there.
std::string reading_text(const ArticleEntry& entry) {
    if (!entry.text.empty()) return entry.text;
    // Example: headline "A" with no summary gives "A", both give "A. B", and neither gives ""
    // (start_read then reports nothing to read).
    if (entry.manchete.empty() || entry.resumo.empty()) return entry.manchete + entry.resumo;
    return entry.manchete + ". " + entry.resumo;
}

}  // namespace

ArticleActions::ArticleActions(TaggedTextView& view, std::shared_ptr<config::Store> conf, feed::CredentialSource creds,
                               StatusFn status)
    : view_(view), conf_(std::move(conf)), creds_(std::move(creds)), status_(std::move(status)) {}

ArticleEntry* ArticleActions::entry(int n, std::optional<std::uint64_t> id) {
    const auto it = articles_.find(n);
    // With an `id`, an entry that was drawn again for the same `n` no longer matches.
    if (it == articles_.end() || (id && it->second.id != *id)) return nullptr;
    return &it->second;
}

void ArticleActions::draw(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
                          const std::string& summary) {
    ArticleEntry entry;
    // Ids come from a counter, so redrawing item `n` makes any pending callback for the old entry
    // miss.
    entry.id = next_entry_id_++;
    entry.hash = hash;
    entry.pfx = pfx;
    entry.manchete = headline;
    entry.resumo = summary;
    entry.ver_tag = "ver_" + std::to_string(n);
    entry.ler_tag = "ler_" + std::to_string(n);
    entry.body_tag = "artbody_" + std::to_string(n);
    entry.share_tag = "share_" + std::to_string(n);
    // Overwrites any earlier entry for `n`.
    articles_[n] = entry;

    const QColor link_fg = color_of(colors_->link_fg);
    auto edit = view_.edit();
    // Each action appends its blank separator, then its translated link text tagged with LINK_TAG
    // and its own tag, and binds its click to `fn`.
    const auto action = [&](const char* blanks, const std::string& tag, const char* key, std::function<void()> fn) {
        edit.append(QString::fromLatin1(blanks));
        style_own_tag(view_, qs(tag), link_fg);
        edit.append(qs(i18n::t(key)), {LINK_TAG, qs(tag)});
        bind_action(tag, std::move(fn));
    };
    action("    ", entry.ver_tag, "feed.see", [this, n] { toggle_article(n); });
    // The read action is drawn only while speech is available.
    if (speech_available_) action("   ", entry.ler_tag, "feed.read", [this, n] { toggle_read(n); });
    // The share action captures the hash and tag themselves, so its click does not look up the
    // entry.
    action("   ", entry.share_tag, "feed.share", [this, hash, tag = entry.share_tag] { copy_share_link(hash, tag); });
    prune();
}

void ArticleActions::prune() {
    // Nothing is removed until the count exceeds ARTICLES_CAP. Then entries are erased from the
    // start until ARTICLES_KEEP remain, and callbacks for erased entries find nothing.
    if (articles_.size() <= ARTICLES_CAP) return;
    auto keep_from = articles_.begin();
    std::advance(keep_from, static_cast<long>(articles_.size() - ARTICLES_KEEP));
    articles_.erase(articles_.begin(), keep_from);
}

bool ArticleActions::article_in(TextRange range) const {
    for (const auto& [n, entry] : articles_) {
        if (!entry.expanded) continue;
        for (const auto& body : view_.tag_ranges(qs(entry.body_tag))) {
            // A range counts as inside an expanded body when it overlaps any of that body's
            // ranges.
            if (body.start <= range.end && range.start < body.end) return true;
        }
    }
    return false;
}

void ArticleActions::bind_action(const std::string& tag, std::function<void()> fn) {
    // The click runs the action through ui::guard.
    view_.bind_click(qs(tag), [fn = std::move(fn)](const TagHit&) { ui::guard(fn); });
}

void ArticleActions::relabel_action(const std::string& tag, const std::string& new_text) {
    const QString name = qs(tag);
    const auto ranges = view_.tag_ranges(name);
    if (ranges.empty()) return;  // trimmed away, or the feed was cleared or rebuilt
    auto edit = view_.edit();
    // Only the tag's first range is replaced, and the new text keeps LINK_TAG and the tag.
    edit.replace(ranges.front(), qs(new_text), {LINK_TAG, name});
    style_own_tag(view_, name, color_of(colors_->link_fg));
}

void ArticleActions::toggle_article(int n) {
    ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    // An open body closes, and a text already fetched is inserted without a new fetch.
    if (e->expanded) return collapse_article(n);
    if (e->loaded) return insert_body(n);
    load_then(n, {&ArticleEntry::view_loading, &ArticleEntry::ver_tag, "feed.loading", "feed.see"},
              &ArticleActions::insert_body);
}

// A second click while the text is on its way would act twice: it waits.
void ArticleActions::load_then(int n, const Loading& loading, void (ArticleActions::*ready)(int)) {
    ArticleEntry& e = *entry(n);
    // The flag set means a fetch is already under way, so this click is ignored.
    if (e.*loading.flag) return;
    e.*loading.flag = true;
    relabel_action(e.*loading.tag, i18n::t(loading.busy_key));
    fetch_article_async(n, [this, n, loading, ready](std::optional<std::string> text) {
        // The lookup cannot fail here: fetch_article_async calls back only while entry(n, id)
        // still finds this entry.
        ArticleEntry& done = *entry(n);
        done.*loading.flag = false;
        // The follow-up action runs only when a text came.
        if (keep_fetched(done, text, done.*loading.tag, loading.idle_key)) (this->*ready)(n);
    });
}

// Stores a fetch result in the entry; a failure is said at the item itself, on the action
// `tag`, whose next click fetches again. Whether a text (possibly empty) came.
bool ArticleActions::keep_fetched(ArticleEntry& e, const std::optional<std::string>& text, const std::string& tag,
                                  const char* idle_key) {
    // An empty text still counts as loaded; insert_body then shows the no-full-text placeholder.
    e.loaded = text.has_value();
    e.text = text.value_or("");
    if (text) return true;
    // The failure label names the action, so its next click retries the fetch.
    relabel_action(tag, i18n::t("feed.load_failed", {{"action", i18n::t(idle_key)}}));
    return false;
}

void ArticleActions::fetch_article_async(int n, FetchDone then) {
    const ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    ui::run_worker(
        link_.get(), "article",
        [relay = conf_->relay_host(), hash = e->hash, creds = creds_.signed_in()] {
            return feed::fetch_article(relay, hash, creds);
        },
        // Acts only while the registry still holds the very entry that asked (not after a
        // clear, a rebuild or pruning).
        [this, n, id = e->id, then = std::move(then)](const std::optional<std::string>& text) {
            if (entry(n, id) != nullptr) then(text);
        });
}

void ArticleActions::insert_body(int n) {
    ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    const auto actions = view_.tag_ranges(qs(e->ver_tag));
    if (actions.empty()) return;
    // An empty article text is replaced by a translated placeholder.
    const std::string text = e->text.empty() ? i18n::t("feed.no_full_text") : e->text;
    {
        auto edit = view_.edit();
        // The body goes at the end of the line that holds the see action's last range, after a
        // line break, and is tagged for lookup and with the item's prefix for styling.
        edit.insert(view_.line_end(actions.back().end), qs("\n" + text), {qs(e->body_tag), qs(e->pfx + "_body")});
    }
    e->expanded = true;
    relabel_action(e->ver_tag, i18n::t("feed.hide"));
    const auto body = view_.tag_ranges(qs(e->body_tag));
    if (!body.empty()) view_.scroll_to(body.front().start + 1);  // the text's first line, under the break
}

void ArticleActions::collapse_article(int n) {
    ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    const auto body = view_.tag_ranges(qs(e->body_tag));
    if (!body.empty()) {
        auto edit = view_.edit();
        // Removes only the body's first range.
        edit.remove(body.front());
    }
    e->expanded = false;
    relabel_action(e->ver_tag, i18n::t("feed.see"));
}

void ArticleActions::toggle_read(int n) {
    ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    if (e->reading) {
        // Stops all speech, the headlines queued behind the article too.
        audio::stop_speaking();
        e->reading = false;
        relabel_action(e->ler_tag, i18n::t("feed.read"));
        return;
    }
    // A text already fetched is read at once.
    if (e->loaded) return start_read(n);
    load_then(n, {&ArticleEntry::read_loading, &ArticleEntry::ler_tag, "feed.read_loading", "feed.read"},
              &ArticleActions::start_read);
}

void ArticleActions::start_read(int n) {
    ArticleEntry* e = entry(n);
    if (e == nullptr) return;
    const std::string text = reading_text(*e);
    // The label is reset because it may still show the loading text, and the status line explains
    // why nothing is read.
    if (text.empty()) {
        relabel_action(e->ler_tag, i18n::t("feed.read"));
        status_("status.no_text_to_read");
        return;
    }
    e->reading = true;
    // Each reading gets a new number, so the end of an older reading cannot reset the label of a
    // newer one.
    e->reading_no = ++readings_;
    relabel_action(e->ler_tag, i18n::t("feed.stop"));
    audio::read_aloud(text, [link = link_.get(), this, n, id = e->id, no = e->reading_no] {
        // The end callback posts through `link_` to the UI thread before it touches the entry.
        link->post([this, n, id, no] { reading_ended(n, id, no); });
    });
}

// Turns the stop label back into the read label once the reading has ended by itself
// (the end of a reading that was stopped, or that a newer one replaced, changes nothing).
void ArticleActions::reading_ended(int n, std::uint64_t id, std::uint64_t reading_no) {
    ArticleEntry* e = entry(n, id);
    if (e == nullptr || !e->reading || e->reading_no != reading_no) return;
    e->reading = false;
    relabel_action(e->ler_tag, i18n::t("feed.read"));
}

void ArticleActions::copy_share_link(const std::string& hash, const std::string& tag) {
    const ShareOutcome outcome = share_article(conf_->relay_host(), hash, creds_.or_stored());
    // No outcome, or no tag to relabel, leaves the label as it is.
    if (outcome == ShareOutcome::NOTHING || tag.empty()) return;
    relabel_action(tag, i18n::t(outcome == ShareOutcome::COPIED ? "feed.link_copied" : "feed.copy_fail"));
    // The label reverts after the delay; relabel_action does nothing if the tag is gone by then.
    ui::post_after(this, SHARE_RELABEL_MS, [this, tag] { relabel_action(tag, i18n::t("feed.share")); });
}

}  // namespace ostrel::feedview
