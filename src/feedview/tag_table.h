#pragma once
// Which tags cover which text of a tagged text view. The text is a sequence of runs, each
// carrying one interned set of tags. Positions are kept in coordinates that do not move
// when text leaves the top, so trimming costs only the runs it drops; an edit in the
// middle shifts what follows it.
#include "feedview/text_tags.h"
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ostrel::feedview::detail {

using TagId = std::uint32_t;
using SetId = std::uint32_t;
inline constexpr SetId NO_TAGS = 0;

struct TagRecord {
    QString name;
    std::uint64_t priority = 0;  // creation order: the style of a later tag wins
    TagScope scope = TagScope::item;
    std::optional<TagStyle> style;
    ClickHandler click;
    HoverHandler hover;
    std::int64_t runs = 0;  // runs whose set holds the tag
    std::int64_t lo = 0;    // every run of the tag lies within [lo, hi); with no runs
    std::int64_t hi = 0;    // left, hi marks where its text was
    bool in_use = false;
    bool watched = false;  // listed as a candidate for collection
};

struct TagSetRecord {
    std::vector<TagId> tags;  // ascending ids
    std::int64_t refs = 0;    // runs using the set
    // Kept by the view: the merged style of the set as of a style generation, and the
    // style its runs are drawn with.
    std::uint64_t style_generation = 0;
    int style_key = -1;
    int applied_key = -1;
};

class TagTable {
  public:
    TagTable();

    // Finds or creates the tag (a new one has item scope).
    TagId tag(const QString& name);
    void set_scope(TagId id, TagScope scope);
    std::optional<TagId> id_of(const QString& name) const;
    TagRecord& record(TagId id) { return tags_[id]; }
    const TagRecord& record(TagId id) const { return tags_[id]; }
    std::size_t tag_count() const { return static_cast<std::size_t>(names_.size()); }
    QStringList styled_item_tags() const;

    SetId intern(std::vector<TagId> tags);
    TagSetRecord& set(SetId id) { return sets_[id]; }
    const TagSetRecord& set(SetId id) const { return sets_[id]; }
    bool holds(SetId id, TagId tag) const;

    // The text, in document positions [0, length()).
    int length() const { return static_cast<int>(end_ - base_); }
    void inserted(int pos, int length, SetId set);
    void removed(int pos, int length);
    SetId set_at(int pos) const;
    std::vector<TextRange> ranges(TagId tag) const;
    // The whole range of the tag around pos; empty when pos does not carry the tag.
    TextRange range_around(int pos, TagId tag) const;
    // Calls f(range, set) for every run that holds the tag, in text order.
    template <class F>
    void for_each_run(TagId tag, F&& f) const;
    // Calls f(range, set) for every run, in text order.
    template <class F>
    void for_each_run(F&& f) const {
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            f(TextRange{static_cast<int>(runs_[i].start - base_), static_cast<int>(run_end(i) - base_)}, runs_[i].set);
        }
    }

    // Forgets item tags without text once nothing before their place remains.
    void collect();
    // Forgets all text and every item tag.
    void clear();

  private:
    struct Run {
        std::int64_t start;
        SetId set;
    };
    struct SetKeyHash {
        std::size_t operator()(const std::vector<TagId>& tags) const;
    };

    std::int64_t run_end(std::size_t i) const;
    std::size_t run_index(std::int64_t at) const;
    void ref(SetId id, std::int64_t from, std::int64_t to);
    void cover(SetId id, std::int64_t from, std::int64_t to);
    void unref(SetId id);
    void merge_at(std::size_t i);
    void shift_after(std::size_t first, std::int64_t delta);
    void shift_bounds_for_insert(std::int64_t at, std::int64_t length);
    void shift_bounds_for_remove(std::int64_t from, std::int64_t to);
    void trim_front(std::int64_t cut);
    void watch(TagId id);
    void drop(TagId id);

    std::vector<TagRecord> tags_;
    std::vector<TagId> free_tags_;
    QHash<QString, TagId> names_;
    std::vector<TagId> watched_;
    std::uint64_t next_priority_ = 1;

    std::vector<TagSetRecord> sets_;
    std::vector<SetId> free_sets_;
    std::unordered_map<std::vector<TagId>, SetId, SetKeyHash> set_index_;

    std::deque<Run> runs_;  // contiguous cover of [base_, end_)
    std::int64_t base_ = 0;
    std::int64_t end_ = 0;
};

template <class F>
void TagTable::for_each_run(TagId tag, F&& f) const {
    const TagRecord& rec = tags_[tag];
    if (rec.runs == 0 || runs_.empty()) {
        return;
    }
    const std::int64_t from = std::max(rec.lo, base_);
    for (std::size_t i = run_index(std::min(from, end_ - 1)); i < runs_.size(); ++i) {
        if (runs_[i].start >= rec.hi) {
            break;
        }
        if (holds(runs_[i].set, tag)) {
            f(TextRange{static_cast<int>(runs_[i].start - base_), static_cast<int>(run_end(i) - base_)}, runs_[i].set);
        }
    }
}

}  // namespace ostrel::feedview::detail
