/*
 * Owns the reader's topic selection and saved filters and answers the feed's gate from them. The
 * constructor loads the sanitised filters from the config store and puts a taxonomy in force. That
 * taxonomy comes from the cache file beside the configuration, or else from the legacy config key.
 * check_tags_async later replaces it with the relay's taxonomy, fetched on a worker and handed
 * back through link_ to on_tags_loaded. Topic ticks and filter edits are written back into the
 * store and then call the selection_changed hook, while a fetched taxonomy calls
 * financial_changed. The two windows are created on demand and tracked in windows_.
 */
#include "selection/selection_controller.h"

#include <QWidget>

#include "relay/relay_api.h"
#include "selection/filters.h"
#include "selection/filters_window.h"
#include "selection/taxonomy_cache.h"
#include "selection/topics.h"
#include "selection/topics_window.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "ui/window_parts.h"
#include "ui/worker.h"

namespace ostrel::selection {

namespace {
// Where versions before the taxonomy's own file kept it.
constexpr const char* LEGACY_TAXONOMY_KEY = "topics_taxonomy";
}  // namespace

SelectionController::SelectionController(QWidget& parent, std::shared_ptr<config::Store> conf,
                                         const themes::Palette& colors, Hooks hooks)
    : parent_(parent), conf_(std::move(conf)), colors_(&colors), hooks_(std::move(hooks)) {
    // Sanitised on load, as persist_filters does on save, so stored rules go through the same
    // sanitising both ways; a missing key gives an empty list.
    selection_.filters = filters::sanitize(conf_->get("filters", Json::array()));
    // apply_topics_taxonomy reads topics_selected from conf_, which the initialiser list has
    // already set; the cache file wins over the legacy key whenever it parses as a list.
    apply_topics_taxonomy(
        load_taxonomy_cache(taxonomy_cache_path(conf_->path()), conf_->get(LEGACY_TAXONOMY_KEY, Json::array())));
}

// The windows call back into this object: none outlives it.
SelectionController::~SelectionController() {
    // QPointer::data() is null once a window has been destroyed, and deleting null does nothing; a
    // window still open is deleted here, before it could call back into this object.
    delete windows_.topics.data();
    delete windows_.filters.data();
}

// Both tests must pass: the topic selection first, then the saved filters.
bool SelectionController::admits(const feed::NewsItem& item) const {
    return topic_allows(item) && filters::matches(item, selection_.filters);
}

bool SelectionController::topic_allows(const feed::NewsItem& item) const {
    // Uses the selection and financial ids of the last taxonomy applied, so the answer changes
    // once a fetched taxonomy is in force.
    return topics::item_allowed(item, selection_.selected, selection_.fin_ids);
}

bool SelectionController::item_financial(const feed::NewsItem& item) const {
    return topics::item_is_financial(item, selection_.fin_ids);
}

bool SelectionController::has_financial_active() const {
    return topics::has_financial_selected(selection_.selected, selection_.fin_ids);
}

bool SelectionController::filters_active() const { return filters::is_active(selection_.filters); }

void SelectionController::apply_topics_taxonomy(const Json& tax) {
    // The null default means nothing is stored, which resolve_selected turns into the taxonomy's
    // defaults; the three fields are replaced together so fin_ids and selected refer to the same
    // taxonomy.
    auto state = topics::apply_taxonomy(tax, conf_->get("topics_selected", nullptr));
    selection_.taxonomy = std::move(state.taxonomy);
    selection_.fin_ids = std::move(state.fin_ids);
    selection_.selected = std::move(state.selected);
}

void SelectionController::check_tags_async() {
    // Copied out so the worker lambda captures a plain string instead of reaching into conf_.
    const std::string relay = conf_->relay_host();
    ui::run_worker(
        link_.get(), "tags", [relay] { return topics::fetched_taxonomy(feed::fetch_tags(relay)); },
        [this](const std::optional<Json>& tax) {
            // A nullopt (failed fetch or unusable reply) leaves the taxonomy in force unchanged.
            if (tax) on_tags_loaded(*tax);
        });
}

void SelectionController::on_tags_loaded(const Json& tax) {
    const std::string cache = taxonomy_cache_path(conf_->path());
    // The legacy copy in config.json is erased only after the cache file was written, so a failed
    // write still leaves a taxonomy for the next start; the fetched one is put in force either
    // way.
    if (!save_taxonomy_cache(cache, tax)) {
        applog::get("ostrel.client")->warn("cache de tópicos não gravado: {}", cache);
    } else if (!conf_->get(LEGACY_TAXONOMY_KEY).is_null()) {
        conf_->change([](config::Config& c) { c.erase(LEGACY_TAXONOMY_KEY); });
    }
    apply_topics_taxonomy(tax);
    if (hooks_.financial_changed) hooks_.financial_changed();
}

void SelectionController::open_topics() {
    // At most one topics window: opening again raises the existing one.
    if (windows_.topics) return bring_to_front(*windows_.topics);
    auto* win =
        new TopicsWindow(&parent_, *colors_, selection_.taxonomy, selection_.selected,
                         [this](const std::vector<std::string>& ids, bool ticked) { on_topic_toggle(ids, ticked); });
    windows_.topics = win;
    show_over(*win, parent_);
}

void SelectionController::on_topic_toggle(const std::vector<std::string>& ids, bool ticked) {
    // Each id is toggled in turn but stored once, so a parent with its sub-topics costs one store
    // change and one redraw.
    for (const std::string& id : ids)
        selection_.selected = topics::toggle_selected(std::move(selection_.selected), id, ticked);
    conf_->change([&](config::Config& c) { c["topics_selected"] = selection_.selected; });
    if (hooks_.selection_changed) hooks_.selection_changed();
}

void SelectionController::open_filters() {
    if (windows_.filters) return bring_to_front(*windows_.filters);
    // The window edits selection_.filters in place through the filters hook and calls persist when
    // done; rebuild and for_each_item pass through to the controller's hooks and do nothing while
    // those are unset.
    FiltersWindow::Hooks hooks{
        .filters = [this]() -> Json& { return filters(); },
        .persist = [this] { persist_filters(); },
        .rebuild =
            [this] {
                if (hooks_.selection_changed) hooks_.selection_changed();
            },
        .for_each_item =
            [this](const FiltersWindow::ItemFn& fn) {
                if (hooks_.for_each_item) hooks_.for_each_item(fn);
            },
    };
    auto* win = new FiltersWindow(&parent_, *colors_, std::move(hooks));
    windows_.filters = win;
    show_over(*win, parent_);
}

void SelectionController::persist_filters() {
    selection_.filters = filters::sanitize(selection_.filters);
    conf_->change([&](config::Config& c) { c["filters"] = selection_.filters; });
}

void SelectionController::apply_colors(const themes::Palette& colors) {
    // Only the pointer is kept, so the palette must stay alive as long as windows may still be
    // opened with it.
    colors_ = &colors;
    windows_.apply_colors(colors);
}

void SelectionController::relabel() {
    if (windows_.topics) windows_.topics->relabel();
    if (windows_.filters) windows_.filters->relabel();
}

void SelectionController::close_windows() {
    // Closing, not deleting: each window's own close handling decides whether it is destroyed.
    if (windows_.topics) windows_.topics->close();
    if (windows_.filters) windows_.filters->close();
}

}  // namespace ostrel::selection
