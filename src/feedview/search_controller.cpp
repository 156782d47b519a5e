// The search controller: the search bar's help, the request on a worker, the results
// window and its drawing, and the share action of a result.
#include "feedview/search_controller.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "feedview/feed_format.h"
#include "feedview/item_drawing.h"
#include "feedview/search_window.h"
#include "feedview/share.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "feedview/zoom_view.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "storage/config.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "ui/worker.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel::feedview {

using ui::qs;

namespace {

// Delay in milliseconds between the entry losing the focus and the help line hiding.
constexpr int HELP_HIDE_MS = 150;
// How long in milliseconds the "link copied" status stays before the search summary comes back.
constexpr int SHARE_FEEDBACK_MS = 1500;

// Calls `on_event` for every event of the watched object; returns what it returns.
class EventHook : public QObject {
  public:
    // Parented to the watched object, so the hook is destroyed with it.
    EventHook(QObject* watched, std::function<bool(QEvent*)> on_event)
        : QObject(watched), on_event_(std::move(on_event)) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        // The result stays false unless the callback returns true, so unhandled events carry on to
        // the entry.
        ui::guard([&] { handled = on_event_(event); });
        return handled;
    }

  private:
    std::function<bool(QEvent*)> on_event_;
};

// A whole-number count prints as plain digits (12 gives "12"); any other value goes through
// text_of.
std::string count_text(const Json& count) {
    const auto whole = feed::whole_number_of(count);
    return whole ? std::to_string(*whole) : text_of(count);
}

}  // namespace

// Only the palette's address is kept, so the palette must outlive the controller or be replaced
// through apply_colors. The help label is tracked with a QPointer so that a delayed hide can find
// it gone.
SearchController::SearchController(Widgets widgets, std::shared_ptr<config::Store> conf, feed::CredentialSource creds,
                                   const themes::Palette& colors, Zoom* zoom)
    : widgets_(widgets),
      conf_(std::move(conf)),
      creds_(std::move(creds)),
      colors_(&colors),
      zoom_(zoom),
      help_(&widgets.help) {
    // Connected here, so the bar is live as soon as the controller exists.
    wire_search_bar();
}

// A window still open goes with the controller: its close hook calls back here.
SearchController::~SearchController() {
    // The hook goes first, so focus events raised while the window is deleted no longer reach this
    // controller. Deleting a QPointer that is already null does nothing.
    delete hook_.data();
    delete win_.data();
}

void SearchController::wire_search_bar() {
    connect(&widgets_.entry, &QLineEdit::returnPressed, this, ui::guarded([this] { run_search(); }));
    connect(&widgets_.button, &QPushButton::clicked, this, ui::guarded([this] { run_search(); }));
    // Kept in hook_ so that the destructor can remove it before the controller goes.
    hook_ = new EventHook(&widgets_.entry, [this](QEvent* event) {
        // Focus in shows the help and focus out schedules its hiding. Escape sends the focus to
        // escape_to and is consumed, so the entry never sees it.
        if (event->type() == QEvent::FocusIn) show_search_help(true);
        if (event->type() == QEvent::FocusOut) show_search_help(false);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            widgets_.escape_to.setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    });
}

void SearchController::show_search_help(bool show) {
    // Every call moves the generation, so a hide posted earlier is voided by any later show or
    // hide. For example, a hide posted at 5 followed by focus in at 6 does nothing.
    const int generation = ++help_generation_;
    if (show) {
        if (help_) help_->show();
        return;
    }
    // Later, so that a click on the search button lands before the layout moves. The
    // entry also loses its focus while the window is torn down, so the label is looked up
    // only when the closure runs, and may be gone by then.
    ui::post_after(this, HELP_HIDE_MS, [this, generation] {
        // Both checks are needed: the label may have been destroyed, and the focus may have come
        // back since.
        if (help_ && generation == help_generation_) help_->hide();
    });
}

void SearchController::run_search() {
    const std::string q(unicode::trim(ui::ss(widgets_.entry.text())));
    // Voids a delayed hide still pending, since the help is hidden right now.
    ++help_generation_;
    widgets_.help.hide();
    // The window is opened before the status so that "searching" has somewhere to show.
    open_search_window();
    summary_ = i18n::t("search.searching");
    set_search_status(summary_);

    const std::string relay = conf_->relay_host();
    // The serial identifies this search; in_flight counts every pending reply, stale ones
    // included.
    const std::uint64_t serial = ++latest_search_;
    ++in_flight_;
    // The worker gets copies of the host, the query and the credentials, so it touches no
    // controller state off the UI thread.
    ui::run_worker(
        link_.get(), "search", [relay, q, creds = creds_.or_stored()] { return feed::search_news(relay, q, creds); },
        // Only the latest search is drawn, so the summary always belongs to it and a
        // window opened since never shows an older search's results.
        [this, q, serial](const std::optional<Json>& reply) {
            ui::assert_ui_thread();
            --in_flight_;
            // A reply to an older search only lowers in_flight; with searches 1 and 2 pending, the
            // reply to 1 is dropped.
            if (serial == latest_search_) render_search_results(q, reply);
        });
}

void SearchController::open_search_window() {
    // An open window is restored and raised rather than duplicated. Either way its results are
    // emptied for the new search.
    if (win_) {
        if (win_->isMinimized()) win_->showNormal();
        win_->raise();
        win_->activateWindow();
    } else {
        win_ = new SearchWindow(&widgets_.parent, *colors_, [this] { close_search_window(); });
        // Each new window is handed to the zoom, so that it follows the current scale.
        if (zoom_ != nullptr) zoom_->follow(*win_, win_->results());
        win_->show();
    }
    win_->results().clear();
}

void SearchController::close_search_window() {
    if (win_) {
        win_->hide();
        // Deleted later, outside the close event that may have called this. The pointer is cleared
        // in every case.
        win_->deleteLater();
    }
    win_ = nullptr;
}

void SearchController::set_search_status(const std::string& text) {
    if (win_) win_->set_summary(text);
}

void SearchController::render_search_results(const std::string& q, const std::optional<Json>& reply) {
    // Set to null by close_search_window or by the QPointer when the window is destroyed.
    if (!win_) return;  // closed while the request ran
    // A missing reply, a non-object reply and an empty object all count as a failure.
    if (!reply || !reply->is_object() || reply->empty()) {
        summary_ = i18n::t("search.fail");
        set_search_status(summary_);
        return;
    }
    const Json& items_field = member(*reply, "items");
    // A missing or non-array "items" is drawn as no results.
    const Json items = items_field.is_array() ? items_field : Json::array();
    // The relay's "count" wins over the items drawn; count 40 with 20 items reads "40".
    const std::string n = reply->contains("count") ? count_text((*reply)["count"]) : std::to_string(items.size());
    const std::string shown_q = reply->contains("query") ? field_text(*reply, "query") : q;
    const std::string period = field_text(*reply, "period");

    // The singular text is used only when the count text is exactly "1".
    std::string summary = n == "1" ? i18n::t("search.found_one") : i18n::t("search.found_n", {{"n", n}});
    if (!shown_q.empty()) summary += i18n::t("search.found_for", {{"q", shown_q}});
    if (!period.empty()) summary += i18n::t("search.period", {{"period", period}});
    summary_ = summary;
    set_search_status(summary);

    auto& view = win_->results();
    if (items.empty()) {
        auto edit = view.edit();
        edit.append(qs("\n" + i18n::t("search.none") + "\n"), item_family(QString()).body);
    } else {
        // The index gives each item tag names of its own within the view.
        for (std::size_t i = 0; i < items.size(); ++i) insert_search_item(view, items[i], static_cast<int>(i));
    }
    view.scroll_to(0);
}

void SearchController::insert_search_item(TaggedTextView& view, const Json& item, int i) {
    static const Json no_fields = Json::object();
    // A non-object item is drawn as a record with no fields.
    const Json& record = item.is_object() ? item : no_fields;
    const ItemLines lines{
        .meta = meta_text(_sent_label(raw_sentiment(record)), feed::impact_of(record),
                          _fmt_ts_local(member(record, "ts"), local_offset_)),
        .headline = i18n::pick_field(record, "manchete"),
        .summary = i18n::pick_field(record, "resumo"),
        .analysis = i18n::pick_field(record, "analise"),
        .tickers = tickers::item_tickers(record),
        .source = field_text(record, "fonte"),
        .link = std::string(unicode::trim(field_text(record, "link"))),
    };
    // Tags are named by item index and, for sativo, a second number k, so that the items' tags
    // stay apart.
    const ItemOwnTags own{[i](int k) { return QStringLiteral("sativo_%1_%2").arg(i).arg(k); },
                          QStringLiteral("slink_%1").arg(i)};
    const std::string hash(unicode::trim(field_text(record, "hash")));
    // With no window open, the link colour is taken straight from the palette.
    const QColor link_fg = win_ ? win_->link_fg() : color_of(colors_->link_fg);

    // Coloured by sentiment as in the feed.
    auto edit = view.edit();
    draw_item(view, edit, lines, item_family(sentiment_prefix(feed::sentiment_of(record))), own, link_fg);
    edit.append(u"\n");
    // Without a hash there is no share line.
    if (hash.empty()) return;
    const QString share = QStringLiteral("sshare_%1").arg(i);
    style_own_tag(view, share, link_fg);
    edit.append(qs(i18n::t("feed.share")), {LINK_TAG, share});
    edit.append(u"\n");
    // The hash is captured by value, so the click works after the reply is gone.
    view.bind_click(share,
                    [this, hash](const TagHit&) { ui::guard([this, &hash] { copy_share_from_results(hash); }); });
}

void SearchController::copy_share_from_results(const std::string& hash) {
    // The relay host and the credentials are read at click time, not when the results were drawn.
    share_article(conf_->relay_host(), hash, creds_.or_stored());
    set_search_status(i18n::t("feed.link_copied"));
    // The summary of the latest search comes back, whatever happened in between.
    const int generation = ++feedback_generation_;
    // Posted on the controller, so it never runs after the controller is destroyed.
    ui::post_after(this, SHARE_FEEDBACK_MS, [this, generation] {
        if (generation == feedback_generation_) set_search_status(summary_);
    });
}

void SearchController::apply_colors(const themes::Palette& colors) {
    // Stored by address so that windows opened later take this palette.
    colors_ = &colors;
    if (win_) win_->apply_colors(colors);
}

void SearchController::relabel() {
    // The help and the button are relabelled even while no window is open.
    widgets_.button.setText(qs(i18n::t("bar.search_btn")));
    widgets_.help.setText(qs(i18n::t("search.help")));
    if (win_) {
        win_->setWindowTitle(qs(i18n::t("search.win_title")));
        win_->name_results();
    }
}

}  // namespace ostrel::feedview
