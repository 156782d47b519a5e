// The actions at the end of a feed item: view or hide the full article inside the feed
// (fetched on a worker), read it aloud or stop reading, and share a public link to it.
#include <QClipboard>
#include <QGuiApplication>

#include "app/app.h"
#include "app/main_window.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "app/worker.h"
#include "audio/audio.h"
#include "feedview/item_drawing.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"

namespace ostrel {

using ui::qs;

namespace {

constexpr int SHARE_RELABEL_MS = 2000;
constexpr int READ_WATCH_MS = 400;

// Puts the text on the clipboard; whether the clipboard now holds it.
bool copy_to_clipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

// What reading an entry speaks: its article text, else its headline and summary joined
// by ". ", whichever of the two is there.
std::string reading_text(const ArticleEntry& entry) {
    if (!entry.text.empty()) return entry.text;
    if (entry.manchete.empty() || entry.resumo.empty()) return entry.manchete + entry.resumo;
    return entry.manchete + ". " + entry.resumo;
}

}  // namespace

void App::_bind_action(const std::string& tag, std::function<void()> fn) {
    window_->feed->bind_click(qs(tag), [fn = std::move(fn)](const feedview::TagHit&) { ui::guard(fn); });
}

void App::_relabel_action(const std::string& tag, const std::string& new_text) {
    auto& view = *window_->feed;
    const QString name = qs(tag);
    const auto ranges = view.tag_ranges(name);
    if (ranges.empty()) return;  // trimmed away, or the feed was cleared or rebuilt
    auto edit = view.edit();
    edit.replace(ranges.front(), qs(new_text), {feedview::LINK_TAG, name});
    feedview::style_own_tag(view, name, feedview::color_of(theme_.colors->link_fg));
}

void App::_toggle_article(int n) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    ArticleEntry& entry = it->second;
    if (entry.expanded) return _collapse_article(n);
    if (entry.loaded) return _insert_body(n);
    // A second click while the text is on its way would show it twice: it waits.
    if (entry.view_loading) return;
    entry.view_loading = true;
    _relabel_action(entry.ver_tag, i18n::t("feed.loading"));
    _fetch_article_async(n, [this, n](std::optional<std::string> text) {
        ArticleEntry& done = feed_.articles.at(n);
        done.view_loading = false;
        if (keep_fetched(done, text, done.ver_tag, "feed.see")) _insert_body(n);
    });
}

// Stores a fetch result in the entry; a failure relabels `tag` back to `idle_key` and is
// reported. Whether a text (possibly empty) came.
bool App::keep_fetched(ArticleEntry& entry, const std::optional<std::string>& text, const std::string& tag,
                       const char* idle_key) {
    entry.loaded = text.has_value();
    entry.text = text.value_or("");
    if (text) return true;
    _relabel_action(tag, i18n::t(idle_key));
    _set_conn_status(i18n::t("status.article_load_fail"), "");
    return false;
}

void App::_fetch_article_async(int n, FetchDone then) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    const std::uint64_t id = it->second.id;
    const std::string relay = conf_->relay_host();
    ++feed_.fetches_in_flight;
    ui::run_worker(
        link_.get(), "article",
        [relay, hash = it->second.hash, creds = creds_->get()] { return feed::fetch_article(relay, hash, creds); },
        // Acts only while the registry still holds the very entry that asked (not after a
        // clear, a rebuild or pruning).
        [this, n, id, then = std::move(then)](const std::optional<std::string>& text) {
            ui::assert_ui_thread();
            --feed_.fetches_in_flight;
            const auto entry = feed_.articles.find(n);
            if (entry == feed_.articles.end() || entry->second.id != id) return;
            then(text);
        });
}

void App::_insert_body(int n) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    ArticleEntry& entry = it->second;
    auto& view = *window_->feed;
    const auto actions = view.tag_ranges(qs(entry.ver_tag));
    if (actions.empty()) return;
    const std::string text = entry.text.empty() ? i18n::t("feed.no_full_text") : entry.text;
    {
        auto edit = view.edit();
        edit.insert(view.line_end(actions.back().end), qs("\n" + text), {qs(entry.body_tag), qs(entry.pfx + "_body")});
    }
    entry.expanded = true;
    _relabel_action(entry.ver_tag, i18n::t("feed.hide"));
    const auto body = view.tag_ranges(qs(entry.body_tag));
    if (!body.empty()) view.scroll_to(body.front().start + 1);  // the text's first line, under the break
}

void App::_collapse_article(int n) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    ArticleEntry& entry = it->second;
    auto& view = *window_->feed;
    const auto body = view.tag_ranges(qs(entry.body_tag));
    if (!body.empty()) {
        auto edit = view.edit();
        edit.remove(body.front());
    }
    entry.expanded = false;
    _relabel_action(entry.ver_tag, i18n::t("feed.see"));
}

void App::_toggle_read(int n) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    ArticleEntry& entry = it->second;
    if (entry.reading) {
        // Stops all speech, the headlines queued behind the article too.
        audio::stop_speaking();
        entry.reading = false;
        _relabel_action(entry.ler_tag, i18n::t("feed.read"));
        return;
    }
    if (entry.loaded) return _start_read(n);
    // A second click while the text is on its way would read it twice: it waits.
    if (entry.read_loading) return;
    entry.read_loading = true;
    _relabel_action(entry.ler_tag, i18n::t("feed.read_loading"));
    _fetch_article_async(n, [this, n](std::optional<std::string> text) {
        ArticleEntry& done = feed_.articles.at(n);
        done.read_loading = false;
        if (keep_fetched(done, text, done.ler_tag, "feed.read")) _start_read(n);
    });
}

void App::_start_read(int n) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end()) return;
    ArticleEntry& entry = it->second;
    const std::string text = reading_text(entry);
    if (text.empty()) {
        _relabel_action(entry.ler_tag, i18n::t("feed.read"));
        _set_conn_status(i18n::t("status.no_text_to_read"), "");
        return;
    }
    audio::read_aloud(text);
    entry.reading = true;
    _relabel_action(entry.ler_tag, i18n::t("feed.stop"));
    ui::post_after(window_.get(), READ_WATCH_MS, [this, n, id = entry.id] { _watch_reading(n, id); });
}

// Turns the stop label back into the read label once speech has ended by itself.
void App::_watch_reading(int n, std::uint64_t entry_id) {
    const auto it = feed_.articles.find(n);
    if (it == feed_.articles.end() || it->second.id != entry_id || !it->second.reading) return;
    if (audio::is_speaking()) {
        ui::post_after(window_.get(), READ_WATCH_MS, [this, n, entry_id] { _watch_reading(n, entry_id); });
        return;
    }
    it->second.reading = false;
    _relabel_action(it->second.ler_tag, i18n::t("feed.read"));
}

void App::_copy_share_link(const std::string& hash, const std::string& tag) {
    std::string relay = conf_->relay_host();
    while (!relay.empty() && relay.back() == '/') relay.pop_back();
    if (relay.empty() || hash.empty()) return;

    bool copied = false;
    try {
        copied = copy_to_clipboard(qs(feed::share_url(relay, hash)));
    } catch (...) {
        copied = false;
    }
    ui::run_worker(
        link_.get(), "telemetry",
        [relay, hash, creds = credentials_or_config()] { feed::report_telemetry(relay, "share", hash, creds); },
        nullptr);
    if (tag.empty()) return;
    _relabel_action(tag, i18n::t(copied ? "feed.link_copied" : "feed.copy_fail"));
    ui::post_after(window_.get(), SHARE_RELABEL_MS, [this, tag] { _relabel_action(tag, i18n::t("feed.share")); });
}

// The sign-in credentials, each taken from the configuration while sign-in has not set it.
feed::Credentials App::credentials_or_config() const {
    feed::Credentials values = creds_->get();
    const auto conf = conf_->snapshot();
    if (values.token.empty()) values.token = field_text(conf, "token");
    if (values.device_id.empty()) values.device_id = field_text(conf, "device_id");
    if (values.jwt.empty()) values.jwt = field_text(conf, "jwt");
    return values;
}

}  // namespace ostrel
