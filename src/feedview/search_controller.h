#pragma once
// Searching the relay's history: the search bar's help, the request on a worker, the
// results window (reused while it stays open) with the drawing of each result, and the
// share action inside it. Only the latest search is drawn. UI thread only.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "feedview/search_window.h"
#include "relay/credentials.h"
#include "relay/records.h"
#include "ui/themes.h"
#include "ui/ui_thread.h"
#include "util/iso_time.h"
#include "util/json.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ostrel::config {
class Store;
}

namespace ostrel::feedview {

class TaggedTextView;
class Zoom;

class SearchController : public QObject {
  public:
    // The search bar of the main window, the window the results window opens over, and
    // where Escape in the entry sends the focus.
    struct Widgets {
        QWidget& parent;
        QLineEdit& entry;
        QPushButton& button;
        QLabel& help;
        QWidget& escape_to;
    };

    // `colors` is the palette in force (kept by reference: apply_colors replaces it);
    // `zoom`, when given, scales every results window and takes its keys.
    SearchController(Widgets widgets, std::shared_ptr<config::Store> conf, feed::CredentialSource creds,
                     const themes::Palette& colors, Zoom* zoom = nullptr);
    ~SearchController() override;

    void show_search_help(bool show);
    void run_search();
    // Opens the results window, or restores and raises the open one; empties its view.
    void open_search_window();
    void close_search_window();
    void set_search_status(const std::string& text);
    void render_search_results(const std::string& q, const std::optional<Json>& reply);
    void insert_search_item(TaggedTextView& view, const Json& item, int i);
    void copy_share_from_results(const std::string& hash);

    // A theme switch: the palette on the open results window and on those opened later.
    void apply_colors(const themes::Palette& colors);
    // A language switch: the search button, the help and the open window's title.
    void relabel();
    // The time zone of the result times.
    void set_local_offset(iso_time::OffsetFn offset_of) { local_offset_ = std::move(offset_of); }

    // For tests and tools.
    SearchWindow* window() const { return win_.data(); }
    const std::string& summary() const { return summary_; }
    int in_flight() const { return in_flight_; }

  private:
    void wire_search_bar();

    Widgets widgets_;
    std::shared_ptr<config::Store> conf_;
    feed::CredentialSource creds_;
    const themes::Palette* colors_;
    Zoom* zoom_;
    iso_time::OffsetFn local_offset_;
    QPointer<QLabel> help_;   // looked up when a delayed hide runs: it may be gone
    QPointer<QObject> hook_;  // the entry's event hook, which calls back here
    QPointer<SearchWindow> win_;
    std::string summary_;              // the summary the share feedback returns to
    std::uint64_t latest_search_ = 0;  // replies to older searches are dropped
    int help_generation_ = 0;          // a pending hide of the help is void once this moves
    int feedback_generation_ = 0;
    int in_flight_ = 0;
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::feedview
