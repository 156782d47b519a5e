// The topic selection and the saved filters in force, the tests the feed applies with
// them, the taxonomy fetch, and the topics and filters windows.
#include "app/app.h"
#include "app/worker.h"
#include "banners/strips_controller.h"
#include "feedview/feed_controller.h"
#include "relay/relay_api.h"
#include "selection/filters.h"
#include "selection/filters_window.h"
#include "selection/topics.h"
#include "selection/topics_window.h"
#include "selection/window_parts.h"
#include "util/text.h"

namespace ostrel {

// The fallback, the financial ids and the stored selection are replaced together, so selected and
// fin_ids always come from the same taxonomy.
void App::_apply_topics_taxonomy(const Json& tax) {
    auto state = topics::apply_taxonomy(tax, conf_->get("topics_selected", nullptr));
    selection_.taxonomy = std::move(state.taxonomy);
    selection_.fin_ids = std::move(state.fin_ids);
    selection_.selected = std::move(state.selected);
}

void App::_check_tags_async() {
    const std::string relay = conf_->relay_host();
    // Only the relay host is captured for the worker; a usable taxonomy comes back through link_
    // to _on_tags_loaded.
    ui::run_worker(
        link_.get(), "tags", [relay] { return topics::fetched_taxonomy(feed::fetch_tags(relay)); },
        [this](const std::optional<Json>& tax) {
            if (tax) _on_tags_loaded(*tax);
        });
}

// Cached for the next start; the feed is not drawn again: the new selection applies
// from the next item that arrives.
void App::_on_tags_loaded(const Json& tax) {
    // The fetched taxonomy is stored under the topics_taxonomy key of the configuration itself.
    conf_->change([&](config::Config& c) { c["topics_taxonomy"] = tax; });
    _apply_topics_taxonomy(tax);
    strips_->refresh_market_strips();  // the financial selection may have changed
}

void App::_open_topics() {
    // At most one topics window: opening again raises the existing one.
    if (selection_windows_.topics) return selection::bring_to_front(*selection_windows_.topics);
    auto* win =
        new selection::TopicsWindow(root(), prefs_.colors(), selection_.taxonomy, selection_.selected,
                                    [this](const std::string& id, bool ticked) { _on_topic_toggle(id, ticked); });
    selection_windows_.topics = win;
    win->show();
}

// Every single toggle is stored and redrawn: the feed is rebuilt and the market strips refreshed,
// since the financial selection may have changed.
void App::_on_topic_toggle(const std::string& tid, bool ticked) {
    selection_.selected = topics::toggle_selected(std::move(selection_.selected), tid, ticked);
    conf_->change([&](config::Config& c) { c["topics_selected"] = selection_.selected; });
    feed_->rebuild_feed();
    strips_->refresh_market_strips();
}

void App::_open_filters() {
    if (selection_windows_.filters) return selection::bring_to_front(*selection_windows_.filters);
    // The window edits the filters in place through the filters hook, then calls persist to
    // sanitise and store them and rebuild to redraw the feed.
    selection::FiltersWindow::Hooks hooks{
        .filters = [this]() -> Json& { return filters(); },
        .persist = [this] { _persist_filters(); },
        .rebuild = [this] { feed_->rebuild_feed(); },
        .for_each_item =
            [this](const selection::FiltersWindow::ItemFn& fn) {
                // Iterates the feed's remembered items as they stand at the moment the window
                // asks.
                for (const auto& item : feed_->state().feed_items) fn(item);
            },
    };
    auto* win = new selection::FiltersWindow(root(), prefs_.colors(), std::move(hooks));
    selection_windows_.filters = win;
    win->show();
}

// The answer follows the selection and financial ids of the taxonomy last applied.
bool App::_topic_allows(const feed::NewsItem& item) const {
    return topics::item_allowed(item, selection_.selected, selection_.fin_ids);
}

bool App::_item_financial(const feed::NewsItem& item) const {
    return topics::item_is_financial(item, selection_.fin_ids);
}

bool App::_has_financial_active() const {
    return topics::has_financial_selected(selection_.selected, selection_.fin_ids);
}

void App::_persist_filters() {
    // Sanitised before storing, so the configuration only ever holds the cleaned rules.
    selection_.filters = filters::sanitize(selection_.filters);
    conf_->change([&](config::Config& c) { c["filters"] = selection_.filters; });
}

}  // namespace ostrel
