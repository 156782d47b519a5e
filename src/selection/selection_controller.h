#pragma once
// What the reader selects: the topic selection in force with its taxonomy (the cached
// one from the start, the relay's once fetched), the saved filters and their storage,
// and the topics and filters windows, at most one of each. It is the one home of the
// selection part of the feed's gate (`admits`). UI thread only; the taxonomy fetch runs
// on a worker and comes back through the controller's link.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "relay/records.h"
#include "selection/selection.h"
#include "selection/selection_windows.h"
#include "ui/themes.h"
#include "ui/ui_thread.h"
#include "util/json.h"

class QWidget;

namespace ostrel::config {
class Store;
}

namespace ostrel::selection {

class SelectionController : public QObject {
  public:
    using ItemFn = std::function<void(const feed::NewsItem&)>;

    struct Hooks {
        // The selection changed (a topic ticked, a filter edited): the feed is drawn again
        // from the remembered items and the market strips follow.
        std::function<void()> selection_changed;
        // A fetched taxonomy is in force: the financial gate may have changed (the market
        // strips follow; the feed is not drawn again).
        std::function<void()> financial_changed;
        // Calls its argument with each remembered item of the feed (what Test counts over).
        std::function<void(const ItemFn&)> for_each_item;
    };

    // Puts the stored filters and the cached taxonomy (or the built-in one) in force with
    // the stored selection. `parent` is the windows' parent; `colors` the palette in force.
    SelectionController(QWidget& parent, std::shared_ptr<config::Store> conf, const themes::Palette& colors,
                        Hooks hooks);
    ~SelectionController() override;

    // ---- the gate
    // Whether the item may be drawn under the topic selection and the saved filters.
    bool admits(const feed::NewsItem& item) const;
    bool topic_allows(const feed::NewsItem& item) const;
    bool item_financial(const feed::NewsItem& item) const;
    bool has_financial_active() const;
    // At least one saved filter is switched on.
    bool filters_active() const;

    // ---- topics
    void apply_topics_taxonomy(const Json& tax);
    // Fetches the relay's taxonomy on a worker; on_tags_loaded when it has one.
    void check_tags_async();
    // Cached for the next start (topics_taxonomy.json, beside config.json) and put in force; the feed is not drawn again: the new
    // selection applies from the next item that arrives.
    void on_tags_loaded(const Json& tax);
    void open_topics();
    // Topics ticked or unticked together (a topic and its sub-topics): one change.
    void on_topic_toggle(const std::vector<std::string>& ids, bool ticked);

    // ---- filters
    void open_filters();
    // The saved filters as the filters window edits them: change `filters()`, then
    // persist_filters (sanitised, stored and saved).
    Json& filters() { return selection_.filters; }
    void persist_filters();

    // ---- the windows
    // The open windows take the colours of `colors`, as the windows opened later do.
    void apply_colors(const themes::Palette& colors);
    // The open windows' texts again in the active language.
    void relabel();
    void close_windows();

    const Selection& selection() const { return selection_; }
    const SelectionWindows& windows() const { return windows_; }

  private:
    QWidget& parent_;
    std::shared_ptr<config::Store> conf_;
    const themes::Palette* colors_;
    Hooks hooks_;
    Selection selection_;
    SelectionWindows windows_;
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::selection
