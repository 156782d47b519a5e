// Searching the relay's history: the search bar's help, the request on a worker, and
// the results window, reused while it stays open.
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/app.h"
#include "app/main_window.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "app/worker.h"
#include "feedview/feed_controller.h"
#include "feedview/feed_format.h"
#include "feedview/item_drawing.h"
#include "feedview/search_bar.h"
#include "feedview/search_window.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

using ui::qs;

namespace {

// Delay in milliseconds between the entry losing the focus and the help line hiding.
constexpr int HELP_HIDE_MS = 150;
// How long in milliseconds the "link copied" status stays before the search summary comes back.
constexpr int SHARE_FEEDBACK_MS = 1500;

// Calls `on_event` for every event of the watched object; returns what it returns.
class EventHook : public QObject {
  public:
    // Parented to the watched object, so the hook is destroyed with it and never outlives the
    // object it filters.
    EventHook(QObject* watched, std::function<bool(QEvent*)> on_event)
        : QObject(watched), on_event_(std::move(on_event)) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        // The result stays false unless the callback returns true, so an event the callback does
        // not handle carries on to the watched object.
        ui::guard([&] { handled = on_event_(event); });
        return handled;
    }

  private:
    std::function<bool(QEvent*)> on_event_;
};

// A count that is a whole number is printed as plain digits, so a count of 12 reads "12"; any
// other value goes through text_of as it stands.
std::string count_text(const Json& count) {
    const auto whole = feed::whole_number_of(count);
    return whole ? std::to_string(*whole) : text_of(count);
}

}  // namespace

// Return in the entry and a click on the button both run a search. Focus in shows the help and
// focus out schedules its hiding. Escape moves the focus to the feed and is consumed, so the entry
// never sees that key.
void App::wire_search_bar() {
    feedview::SearchBar& bar = *window_->search_bar;
    QObject::connect(bar.entry, &QLineEdit::returnPressed, this, ui::guarded([this] { _run_search(); }));
    ui::on_click(bar.button, [this] { _run_search(); });
    new EventHook(bar.entry, [this](QEvent* event) {
        if (event->type() == QEvent::FocusIn) _show_search_help(true);
        if (event->type() == QEvent::FocusOut) _show_search_help(false);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window_->feed->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    });
}

void App::_show_search_help(bool show) {
    // Every call moves the generation, so a hide posted earlier no longer matches. For example,
    // focus out posts a hide at generation 5, focus comes back within 150 ms at generation 6, and
    // the hide at 5 does nothing.
    const int generation = ++search_.help_generation;
    if (show) {
        window_->search_bar->help->show();
        return;
    }
    // Later, so that a click on the search button lands before the layout moves. The
    // entry also loses its focus while the window is torn down, so the window is looked
    // up only when the closure runs, and may be gone by then.
    ui::post_after(this, HELP_HIDE_MS, [this, generation] {
        MainWindow* window = window_.get();
        if (window != nullptr && generation == search_.help_generation) window->search_bar->help->hide();
    });
}

void App::_run_search() {
    const std::string q(unicode::trim(ui::ss(window_->search_bar->entry->text())));
    // Voids any delayed hide still pending, since the help is hidden right now.
    ++search_.help_generation;
    window_->search_bar->help->hide();
    // The window is opened first so that the "searching" status has a window to land on.
    _open_search_window();
    search_.summary = i18n::t("search.searching");
    _set_search_status(search_.summary);

    const std::string relay = conf_->relay_host();
    // The serial identifies this search; in_flight counts every pending reply, stale ones
    // included.
    const std::uint64_t serial = ++search_.latest_search;
    ++search_.in_flight;
    // The worker captures copies of the relay host, the query and the credentials, so it reads no
    // App state off the UI thread.
    ui::run_worker(
        link_.get(), "search",
        [relay, q, creds = credential_source_.or_stored()] { return feed::search_news(relay, q, creds); },
        // Only the latest search is drawn, so the summary always belongs to it and a
        // window opened since never shows an older search's results.
        [this, q, serial](const std::optional<Json>& reply) {
            ui::assert_ui_thread();
            --search_.in_flight;
            // A stale reply only lowers in_flight. With searches 1 and 2 both pending, the reply
            // to 1 arrives while latest_search is 2 and is dropped.
            if (serial == search_.latest_search) _render_search_results(q, reply);
        });
}

void App::_open_search_window() {
    // An open window is restored if minimised and brought forward. In both branches its results
    // are emptied before the new search.
    if (search_.win) {
        if (search_.win->isMinimized()) search_.win->showNormal();
        search_.win->raise();
        search_.win->activateWindow();
    } else {
        // The window's close hook calls back into _close_search_window, which drops the pointer.
        search_.win = new feedview::SearchWindow(window_.get(), prefs_.colors(), [this] { _close_search_window(); });
        search_.win->show();
    }
    search_.win->results().clear();
}

void App::_close_search_window() {
    if (search_.win) {
        search_.win->hide();
        // Deleted later, outside the close event that may have called this. The pointer is cleared
        // in every case, so later status and render calls find no window.
        search_.win->deleteLater();
    }
    search_.win = nullptr;
}

void App::_set_search_status(const std::string& text) {
    if (search_.win) search_.win->set_summary(text);
}

void App::_render_search_results(const std::string& q, const std::optional<Json>& reply) {
    if (!search_.win) return;  // closed while the request ran
    // A missing reply, a reply that is not an object, and an empty object all count as a failed
    // search.
    if (!reply || !reply->is_object() || reply->empty()) {
        search_.summary = i18n::t("search.fail");
        _set_search_status(search_.summary);
        return;
    }
    const Json& items_field = feedview::member(*reply, "items");
    // A missing or non-array "items" is drawn as no results.
    const Json items = items_field.is_array() ? items_field : Json::array();
    // The relay's "count" wins over the number of items drawn; a reply with count 40 and 20 items
    // reads "40".
    const std::string n = reply->contains("count") ? count_text((*reply)["count"]) : std::to_string(items.size());
    const std::string shown_q = reply->contains("query") ? field_text(*reply, "query") : q;
    const std::string period = field_text(*reply, "period");

    // The singular text is used only when the count text is exactly "1".
    std::string summary = n == "1" ? i18n::t("search.found_one") : i18n::t("search.found_n", {{"n", n}});
    if (!shown_q.empty()) summary += i18n::t("search.found_for", {{"q", shown_q}});
    if (!period.empty()) summary += i18n::t("search.period", {{"period", period}});
    search_.summary = summary;
    _set_search_status(summary);

    auto& view = search_.win->results();
    if (items.empty()) {
        auto edit = view.edit();
        edit.append(qs("\n" + i18n::t("search.none") + "\n"), feedview::item_family(QString()).body);
    } else {
        // The item's index makes its tag names unique within this view.
        for (std::size_t i = 0; i < items.size(); ++i) _insert_search_item(view, items[i], static_cast<int>(i));
    }
    view.scroll_to(0);
}

void App::_insert_search_item(feedview::TaggedTextView& view, const feed::NewsItem& item, int i) {
    static const Json no_fields = Json::object();
    // An item that is not an object is drawn as a record with no fields.
    const Json& record = item.is_object() ? item : no_fields;
    const feedview::ItemLines lines{
        .meta = feedview::meta_text(_sent_label(feedview::raw_sentiment(record)), feed::impact_of(record),
                                    _fmt_ts_local(feedview::member(record, "ts"), local_offset_)),
        .headline = i18n::pick_field(record, "manchete"),
        .summary = i18n::pick_field(record, "resumo"),
        .analysis = i18n::pick_field(record, "analise"),
        .tickers = tickers::item_tickers(record),
        .source = field_text(record, "fonte"),
        .link = std::string(unicode::trim(field_text(record, "link"))),
    };
    // Tag names carry the item index, plus a second number k for the sativo tags, so that each
    // item's tags stay apart.
    const feedview::ItemOwnTags own{[i](int k) { return QStringLiteral("sativo_%1_%2").arg(i).arg(k); },
                                    QStringLiteral("slink_%1").arg(i)};
    const std::string hash(unicode::trim(field_text(record, "hash")));
    const QColor link_fg = search_.win->link_fg();

    auto edit = view.edit();
    feedview::draw_item(view, edit, lines, feedview::item_family(QString()), own, link_fg);
    edit.append(u"\n");
    // Without a hash there is nothing to share, so no share line is added.
    if (hash.empty()) return;
    const QString share = QStringLiteral("sshare_%1").arg(i);
    feedview::style_own_tag(view, share, link_fg);
    edit.append(qs(i18n::t("feed.share")), {feedview::LINK_TAG, share});
    edit.append(u"\n");
    // The hash is captured by value, so the click still works after the reply it came from is
    // gone.
    view.bind_click(
        share, [this, hash](const feedview::TagHit&) { ui::guard([this, &hash] { _copy_share_from_results(hash); }); });
}

void App::_copy_share_from_results(const std::string& hash) {
    feed_->actions().copy_share_link(hash, "");
    _set_search_status(i18n::t("feed.link_copied"));
    // The summary of the latest search comes back, whatever happened in between.
    const int generation = ++search_.feedback_generation;
    // Posted with the main window as context, so the restore never runs once that window is gone.
    ui::post_after(window_.get(), SHARE_FEEDBACK_MS, [this, generation] {
        if (generation == search_.feedback_generation) _set_search_status(search_.summary);
    });
}

}  // namespace ostrel
