#pragma once
// The actions at the end of a feed item: view or hide the full article inside the feed
// (fetched on a worker), read it aloud or stop reading, and share a public link to it.
// Each drawn item with a hash has an entry in the article registry under its number;
// the registry is bounded and forgotten with the drawn feed. UI thread only.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "feedview/article_entry.h"
#include "feedview/text_tags.h"
#include "relay/credentials.h"
#include "ui/ui_thread.h"

namespace ostrel::config {
class Store;
}
namespace ostrel::themes {
struct Palette;
}

namespace ostrel::feedview {

class TaggedTextView;

class ArticleActions : public QObject {
  public:
    static constexpr std::size_t ARTICLES_CAP = 2000;   // registry size that triggers pruning
    static constexpr std::size_t ARTICLES_KEEP = 1500;  // newest entries kept by pruning

    // Shows a passing message on the status line, by its catalogue key.
    using StatusFn = std::function<void(const std::string& key)>;
    using FetchDone = std::function<void(std::optional<std::string> text)>;

    ArticleActions(TaggedTextView& view, std::shared_ptr<config::Store> conf, feed::CredentialSource creds,
                   StatusFn status);

    // The palette whose link colour the actions take.
    void set_colors(const themes::Palette& colors) { colors_ = &colors; }
    // The read-aloud action is drawn only when speech playback is available.
    void set_speech_available(bool available) { speech_available_ = available; }
    bool speech_available() const { return speech_available_; }

    // Registers item `n` and draws its actions at the end of the text (inside the
    // caller's edit of the view).
    void draw(int n, const std::string& hash, const std::string& pfx, const std::string& headline,
              const std::string& summary);
    // Whether the text of an open article is within the range.
    bool article_in(TextRange range) const;
    // The drawn feed is gone (cleared or rebuilt): its entries with it.
    void forget() { articles_.clear(); }
    const std::map<int, ArticleEntry>& entries() const { return articles_; }

    void toggle_article(int n);
    void fetch_article_async(int n, FetchDone then);
    void insert_body(int n);
    void collapse_article(int n);
    void toggle_read(int n);
    void start_read(int n);
    void copy_share_link(const std::string& hash, const std::string& tag);

  private:
    // An action that fetches the text first: its entry's busy flag and action tag, and
    // the action's labels while the text is on its way and after a failed fetch.
    struct Loading {
        bool ArticleEntry::*flag;
        std::string ArticleEntry::*tag;
        const char* busy_key;
        const char* idle_key;
    };

    // The entry of item `n`, or null when it has gone (trimmed, cleared, rebuilt);
    // with an id, only while it is still that very entry.
    ArticleEntry* entry(int n, std::optional<std::uint64_t> id = std::nullopt);
    // Fetches the text, the action relabelled meanwhile, then runs `ready`.
    void load_then(int n, const Loading& loading, void (ArticleActions::*ready)(int));
    void bind_action(const std::string& tag, std::function<void()> fn);
    void relabel_action(const std::string& tag, const std::string& new_text);
    bool keep_fetched(ArticleEntry& entry, const std::optional<std::string>& text, const std::string& tag,
                      const char* idle_key);
    void reading_ended(int n, std::uint64_t id, std::uint64_t reading_no);
    void prune();

    TaggedTextView& view_;
    std::shared_ptr<config::Store> conf_;
    feed::CredentialSource creds_;
    StatusFn status_;
    const themes::Palette* colors_ = nullptr;
    bool speech_available_ = false;
    std::map<int, ArticleEntry> articles_;  // by item number
    std::uint64_t next_entry_id_ = 1;
    std::uint64_t readings_ = 0;
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::feedview
