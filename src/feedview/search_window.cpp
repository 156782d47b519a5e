// Searching the relay's history: the search bar's help, the request on a worker, and
// the results window with its own tagged view, reused while it stays open.
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "feedview/feed_format.h"
#include "feedview/item_drawing.h"
#include "feedview/tagged_text.h"
#include "feedview/tickers.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "util/daemon.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

using feedview::TagScope;
using feedview::TagStyle;
using ui::qs;

namespace {

constexpr int HELP_HIDE_MS = 150;
constexpr int SHARE_FEEDBACK_MS = 1500;
const QString FONT_FAMILY = QStringLiteral("Segoe UI");
const QString LINK_TAG = QStringLiteral("link");

// Calls `on_event` for every event of the watched object; returns what it returns.
class EventHook : public QObject {
public:
    EventHook(QObject* watched, std::function<bool(QEvent*)> on_event)
        : QObject(watched), on_event_(std::move(on_event)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        ui::guard([&] { handled = on_event_(event); });
        return handled;
    }

private:
    std::function<bool(QEvent*)> on_event_;
};

std::string count_text(const Json& count) {
    const auto whole = feed::whole_number_of(count);
    return whole ? std::to_string(*whole) : text_of(count);
}

}  // namespace

void App::wire_search_bar() {
    QObject::connect(w_.search_entry, &QLineEdit::returnPressed, this, ui::guarded([this] { _run_search(); }));
    new EventHook(w_.search_entry, [this](QEvent* event) {
        if (event->type() == QEvent::FocusIn) _show_search_help(true);
        if (event->type() == QEvent::FocusOut) _show_search_help(false);
        return false;
    });
    w_.search_help->setContentsMargins(12, 0, 12, 2);
}

void App::_show_search_help(bool show) {
    const int generation = ++search_.help_generation;
    if (show) {
        w_.search_help->show();
        return;
    }
    // Later, so that a click on the search button lands before the layout moves.
    ui::post(this, [this, generation] {
        if (generation == search_.help_generation) w_.search_help->hide();
    }, HELP_HIDE_MS);
}

void App::_run_search() {
    const std::string q(trim(ui::ss(w_.search_entry->text())));
    ++search_.help_generation;
    w_.search_help->hide();
    _open_search_window();
    search_.summary = i18n::t("search.searching");
    _set_search_status(search_.summary);

    const std::string relay = field_text(conf_->snapshot(), "relay_host");
    const std::uint64_t serial = ++search_.latest_search;
    ++search_.in_flight;
    // Runs on the UI thread. Only the latest search is drawn, so the summary always
    // belongs to it and a window opened since never shows an older search's results.
    auto deliver = [this, q, serial](std::optional<Json> reply) {
        ui::assert_ui_thread();
        --search_.in_flight;
        if (serial == search_.latest_search) _render_search_results(q, reply);
    };
    spawn_daemon("search", [link = link_, relay, q, creds = credentials_or_config(), deliver = std::move(deliver)] {
        auto reply = feed::search_news(relay, q, creds.token, creds.device_id, creds.jwt);
        link->post([deliver, reply = std::move(reply)] { deliver(reply); });
    });
}

void App::_open_search_window() {
    if (search_.win) {
        if (search_.win->isMinimized()) search_.win->showNormal();
        search_.win->raise();
        search_.win->activateWindow();
    } else {
        create_search_window();
    }
    search_.txt->clear();
}

void App::create_search_window() {
    const auto& c = *colors_;
    auto* win = new QWidget(root_, Qt::Window);
    win->setObjectName(QStringLiteral("search_win"));
    win->setWindowTitle(qs(i18n::t("search.win_title")));
    win->setStyleSheet(QStringLiteral("QWidget#search_win{background-color:%1;}").arg(qs(c.bg)));
    win->resize(780, 580);
    auto* layout = new QVBoxLayout(win);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sum = new QLabel(win);
    sum->setTextFormat(Qt::PlainText);
    sum->setFont(ui::app_font(10, true));
    sum->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sum->setContentsMargins(10, 10, 10, 4);
    ui::set_colors(sum, c.fg, c.bg);
    layout->addWidget(sum);

    auto* txt = new feedview::TaggedTextView(win);
    txt->setFont(ui::app_font(10));
    feedview::set_view_colors(*txt, c.fg, c.feed_bg);
    auto* txt_frame = new QVBoxLayout();
    txt_frame->setContentsMargins(8, 0, 8, 8);
    txt_frame->addWidget(txt);
    layout->addLayout(txt_frame, 1);

    const auto color = feedview::color_of;
    txt->configure_tag(QStringLiteral("meta"),
                       TagStyle{.foreground = color(c.fg_dim), .font_family = FONT_FAMILY, .point_size = 9, .bold = true},
                       TagScope::shared);
    txt->configure_tag(QStringLiteral("headline"),
                       TagStyle{.foreground = color(c.fg), .font_family = FONT_FAMILY, .point_size = 11, .bold = true},
                       TagScope::shared);
    txt->configure_tag(QStringLiteral("body"), TagStyle{.foreground = color(c.fg)}, TagScope::shared);
    txt->configure_tag(LINK_TAG,
                       TagStyle{.foreground = color(c.link_fg), .font_family = FONT_FAMILY, .point_size = 9,
                                .underline = true},
                       TagScope::shared);
    // The palette of the window's creation stays: the own tags take this link colour.
    txt->setProperty("ostrel_link_fg", qs(c.link_fg));

    new EventHook(win, [this](QEvent* event) {
        if (event->type() != QEvent::Close) return false;
        _close_search_window();
        return false;
    });
    search_.win = win;
    search_.sum = sum;
    search_.txt = txt;
    win->show();
}

void App::_close_search_window() {
    if (search_.win) {
        search_.win->hide();
        search_.win->deleteLater();
    }
    search_.win = nullptr;
    search_.sum = nullptr;
    search_.txt = nullptr;
}

void App::_set_search_status(const std::string& text) {
    if (search_.sum) search_.sum->setText(qs(text));
}

void App::_render_search_results(const std::string& q, const std::optional<Json>& reply) {
    if (!search_.win || !search_.txt) return;  // closed while the request ran
    if (!reply || !reply->is_object() || reply->empty()) {
        search_.summary = i18n::t("search.fail");
        _set_search_status(search_.summary);
        return;
    }
    const Json& items_field = feedview::member(*reply, "items");
    const Json items = items_field.is_array() ? items_field : Json::array();
    const std::string n = reply->contains("count") ? count_text((*reply)["count"]) : std::to_string(items.size());
    const std::string shown_q = reply->contains("query") ? field_text(*reply, "query") : q;
    const std::string period = field_text(*reply, "period");

    std::string summary = n == "1" ? i18n::t("search.found_one") : i18n::t("search.found_n", {{"n", n}});
    if (!shown_q.empty()) summary += i18n::t("search.found_for", {{"q", shown_q}});
    if (!period.empty()) summary += i18n::t("search.period", {{"period", period}});
    search_.summary = summary;
    _set_search_status(summary);

    auto& view = *search_.txt;
    if (items.empty()) {
        auto edit = view.edit();
        edit.append(qs("\n" + i18n::t("search.none") + "\n"), {QStringLiteral("body")});
    } else {
        for (std::size_t i = 0; i < items.size(); ++i) _insert_search_item(view, items[i], static_cast<int>(i));
    }
    view.scroll_to(0);
}

void App::_insert_search_item(feedview::TaggedTextView& view, const feed::NewsItem& item, int i) {
    static const Json no_fields = Json::object();
    const Json& record = item.is_object() ? item : no_fields;
    const std::string meta = feedview::meta_text(
        _sent_label(feedview::raw_sentiment(record)), feed::impact_of(record),
        _fmt_ts_local(feedview::member(record, "ts"), feed_view_.local_offset));
    const std::string headline = i18n::pick_field(record, "manchete");
    const std::string summary = i18n::pick_field(record, "resumo");
    const std::string analysis = i18n::pick_field(record, "analise");
    const std::string link(unicode::trim(field_text(record, "link")));
    const std::string hash(unicode::trim(field_text(record, "hash")));
    const QStringList body{QStringLiteral("body")};
    const QColor link_fg(view.property("ostrel_link_fg").toString());

    auto edit = view.edit();
    edit.append(u"\n");
    edit.append(qs(meta + "\n"), {QStringLiteral("meta")});
    edit.append(qs(headline + "\n"), {QStringLiteral("headline")});
    if (!summary.empty()) edit.append(qs(summary + "\n"), body);
    if (!analysis.empty()) edit.append(qs("→ " + analysis + "\n"), body);
    feedview::append_tickers(
        view, edit, tickers::item_tickers(record), qs(i18n::t("feed.assets")), body,
        [i](int k) { return QStringLiteral("sativo_%1_%2").arg(i).arg(k); }, link_fg);
    feedview::append_source_and_link(view, edit, field_text(record, "fonte"), link, body,
                                     QStringLiteral("slink_%1").arg(i), link_fg);
    edit.append(u"\n");
    if (hash.empty()) return;
    const QString share = QStringLiteral("sshare_%1").arg(i);
    feedview::style_own_tag(view, share, link_fg);
    edit.append(qs(i18n::t("feed.share")), {LINK_TAG, share});
    edit.append(u"\n");
    view.bind_click(share, [this, hash](const feedview::TagHit&) {
        ui::guard([this, &hash] { _copy_share_from_results(hash); });
    });
}

void App::_copy_share_from_results(const std::string& hash) {
    _copy_share_link(hash, "");
    _set_search_status(i18n::t("feed.link_copied"));
    // The summary of the latest search comes back, whatever happened in between.
    const int generation = ++search_.feedback_generation;
    ui::post(this, [this, generation] {
        if (generation == search_.feedback_generation) _set_search_status(search_.summary);
    }, SHARE_FEEDBACK_MS);
}

}  // namespace ostrel
