/*
 * Keeps, for a text that is appended to, edited in the middle and trimmed at the top, the runs of
 * interned tag sets that cover it, along with per-tag run counts and bounds. Tags and sets live in
 * slot vectors whose freed slots are reused through free lists. A set is interned under its sorted
 * id list. Each run holds one reference on its set, and through it one run count for each of its
 * tags. Document position p maps to base_ + p, so trimming the top only raises base_ and drops
 * runs, while a middle edit shifts later run starts and tag bounds. Tags left without runs are put
 * on the watch list, and collect() drops the item-scoped ones once trimming has passed their
 * place.
 */
#include "feedview/tag_table.h"

namespace ostrel::feedview::detail {

namespace {

// A freed slot when there is one, else a fresh one at the end.
template <typename Id, typename Record>
Id take_slot(std::vector<Id>& free_ids, std::vector<Record>& records) {
    // A reused slot still holds whatever its record was reset to on release; every caller
    // overwrites it anyway.
    if (!free_ids.empty()) {
        const Id id = free_ids.back();
        free_ids.pop_back();
        return id;
    }
    // Slots are never erased, so a fresh slot's id is the old size and every id handed out stays
    // valid.
    records.emplace_back();
    return static_cast<Id>(records.size() - 1);
}

}  // namespace

TagTable::TagTable() {
    // Slot 0 is the empty set, indexed under the empty list so that intern({}) returns NO_TAGS;
    // unref never frees it.
    sets_.emplace_back();  // NO_TAGS
    set_index_.emplace(std::vector<TagId>{}, NO_TAGS);
}

std::size_t TagTable::SetKeyHash::operator()(const std::vector<TagId>& tags) const {
    // Each id is folded in turn, so the hash depends on order; intern sorts and deduplicates
    // first, so equal sets give equal keys.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const TagId tag : tags) {
        hash = (hash ^ tag) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

TagId TagTable::tag(const QString& name) {
    if (const auto found = names_.constFind(name); found != names_.cend()) {
        return *found;
    }
    const TagId id = take_slot(free_tags_, tags_);
    TagRecord& rec = tags_[id];
    rec = TagRecord{};
    rec.name = name;
    // Priorities only grow, so a tag created later always outranks an earlier one, even one that
    // reuses a freed slot.
    rec.priority = next_priority_++;
    rec.in_use = true;
    // With no runs, lo and hi mark the current end as the tag's place. collect drops the tag only
    // when base_ has moved past hi, that is, once text appended after this point has been trimmed
    // as well.
    rec.lo = rec.hi = end_;
    names_.insert(name, id);
    // A new tag has no runs, so it is a candidate for collection straight away.
    watch(id);
    return id;
}

void TagTable::set_scope(TagId id, TagScope scope) {
    tags_[id].scope = scope;
    // collect unwatches shared tags, so a tag switched back to item scope without text must be
    // listed again.
    if (scope == TagScope::item && tags_[id].runs == 0) {
        watch(id);
    }
}

std::optional<TagId> TagTable::id_of(const QString& name) const {
    if (const auto found = names_.constFind(name); found != names_.cend()) {
        return *found;
    }
    return std::nullopt;
}

SetId TagTable::intern(std::vector<TagId> tags) {
    // Input order and duplicates do not matter: {5, 2, 5} becomes {2, 5}.
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    if (const auto found = set_index_.find(tags); found != set_index_.end()) {
        return found->second;
    }
    // A new set starts with no references and is freed only through unref, when its last run goes.
    const SetId id = take_slot(free_sets_, sets_);
    sets_[id] = TagSetRecord{};
    sets_[id].tags = tags;
    set_index_.emplace(std::move(tags), id);
    return id;
}

bool TagTable::holds(SetId id, TagId tag) const {
    const std::vector<TagId>& tags = sets_[id].tags;
    // Relies on the ascending order that intern gives every set.
    return std::binary_search(tags.begin(), tags.end(), tag);
}

// The last run ends at end_, so runs_ needs no stored ends.
std::int64_t TagTable::run_end(std::size_t i) const { return i + 1 < runs_.size() ? runs_[i + 1].start : end_; }

std::size_t TagTable::run_index(std::int64_t at) const {
    // upper_bound finds the first run starting after at, and the run before it holds at. With
    // starts {0, 4, 9} and at = 4, after points to index 2, giving 1. Requires runs_ to be
    // non-empty and at to lie in [base_, end_).
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), at,
                                        [](std::int64_t value, const Run& run) { return value < run.start; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

void TagTable::ref(SetId id, std::int64_t from, std::int64_t to) {
    TagSetRecord& set = sets_[id];
    ++set.refs;
    for (const TagId tag : set.tags) {
        TagRecord& rec = tags_[tag];
        // The first run of a tag resets its bounds to that run; later runs only widen them. unref
        // never narrows them, so [lo, hi) may be wider than the text the tag still covers.
        if (rec.runs++ == 0) {
            rec.lo = from;
            rec.hi = to;
        } else {
            rec.lo = std::min(rec.lo, from);
            rec.hi = std::max(rec.hi, to);
        }
    }
}

// Widens the tags' bounds without counting a run; used when an append extends the last run instead
// of adding a new one.
void TagTable::cover(SetId id, std::int64_t from, std::int64_t to) {
    for (const TagId tag : sets_[id].tags) {
        TagRecord& rec = tags_[tag];
        rec.lo = std::min(rec.lo, from);
        rec.hi = std::max(rec.hi, to);
    }
}

void TagTable::unref(SetId id) {
    TagSetRecord& set = sets_[id];
    --set.refs;
    for (const TagId tag : set.tags) {
        // A tag that loses its last run becomes a collection candidate.
        if (--tags_[tag].runs == 0) {
            watch(tag);
        }
    }
    // The empty set stays interned forever; any other set with no runs leaves the index and its
    // slot is reused.
    if (set.refs == 0 && id != NO_TAGS) {
        set_index_.erase(set.tags);
        set = TagSetRecord{};
        free_sets_.push_back(id);
    }
}

void TagTable::merge_at(std::size_t i) {
    // The run that survives still holds a reference, so releasing the dropped run's reference
    // cannot free the set.
    if (i + 1 >= runs_.size() || runs_[i].set != runs_[i + 1].set) {
        return;
    }
    const SetId id = runs_[i].set;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    unref(id);
}

void TagTable::shift_after(std::size_t first, std::int64_t delta) {
    for (std::size_t i = first; i < runs_.size(); ++i) {
        runs_[i].start += delta;
    }
}

void TagTable::shift_bounds_for_insert(std::int64_t at, std::int64_t length) {
    for (TagRecord& rec : tags_) {
        if (!rec.in_use) {
            continue;
        }
        // lo moves when it is at or after the insertion point, but hi moves only when it is
        // strictly after it. A tag at [3, 7) stays at [3, 7) for an insertion at 7, and becomes
        // [3, 9) for 2 characters inserted at 5.
        if (rec.lo >= at) {
            rec.lo += length;
        }
        if (rec.hi > at) {
            rec.hi += length;
        }
    }
}

void TagTable::shift_bounds_for_remove(std::int64_t from, std::int64_t to) {
    // Points at or after to move down by the removed length; points inside the removed span
    // collapse onto from. Removing [4, 10) maps 12 to 6, 7 to 4 and 2 to 2.
    const auto moved = [from, to](std::int64_t at) {
        if (at >= to) {
            return at - (to - from);
        }
        return std::min(at, from);
    };
    for (TagRecord& rec : tags_) {
        if (rec.in_use) {
            rec.lo = moved(rec.lo);
            rec.hi = moved(rec.hi);
        }
    }
}

void TagTable::inserted(int pos, int length, SetId set) {
    if (length <= 0) {
        return;
    }
    const std::int64_t at = base_ + pos;
    const std::int64_t len = length;
    // The caller clamps pos to the length, so this branch is always an append at end_.
    if (at >= end_) {
        // An append carrying the same set as the last run just lengthens that run; it takes no new
        // reference.
        if (!runs_.empty() && runs_.back().set == set) {
            cover(set, at, at + len);
        } else {
            runs_.push_back(Run{at, set});
            ref(set, at, at + len);
        }
        end_ += len;
        return;
    }
    const std::size_t i = run_index(at);
    // The runs after i shift while run i keeps its start, so run i briefly spans the inserted text
    // too. The cases below then reuse or split it.
    shift_after(i + 1, len);
    shift_bounds_for_insert(at, len);
    end_ += len;
    Run& run = runs_[i];
    if (run.set == set) {
        return;  // the run grows; its tags' bounds moved with it
    }
    // Inserting at a run's start puts the new run in front. The only neighbour that can carry the
    // same set is the previous run, hence the merge check there.
    if (run.start == at) {
        run.start += len;
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i), Run{at, set});
        ref(set, at, at + len);
        if (i > 0) {
            merge_at(i - 1);
        }
        return;
    }
    const SetId outer = run.set;
    const std::int64_t outer_end = run_end(i);
    // Splits the run. With runs {0:A, 10:B} ending at 20, inserting 3 characters of C at 5 gives
    // {0:A, 5:C, 8:A, 13:B}, and A takes a second reference for its tail.
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, {Run{at, set}, Run{at + len, outer}});
    ref(set, at, at + len);
    ref(outer, at + len, outer_end);
}

void TagTable::removed(int pos, int length) {
    if (length <= 0 || runs_.empty()) {
        return;
    }
    const std::int64_t from = base_ + pos;
    const std::int64_t to = std::min(from + length, end_);
    // Removal from the top goes through trim_front: it only drops runs and raises base_, and
    // nothing after it needs shifting.
    if (from == base_) {
        trim_front(to);
        return;
    }
    const std::size_t first = run_index(from);
    // first and last are the runs touching [from, to). The head of the first and the tail of the
    // last survive as new pieces.
    const std::size_t last = run_index(to - 1);
    const std::int64_t last_end = run_end(last);
    std::vector<Run> kept;
    if (runs_[first].start < from) {
        kept.push_back(runs_[first]);
    }
    if (last_end > to) {
        // The tail piece starts at from because the removed span closes up in front of it.
        kept.push_back(Run{from, runs_[last].set});
    }
    shift_bounds_for_remove(from, to);
    // Count the pieces before releasing the old runs, so no set is freed in between.
    for (const Run& run : kept) {
        // The head piece ends at from. The tail piece ends at the old end of last, moved down by
        // the removed length.
        ref(run.set, run.start, run.start == from ? last_end - (to - from) : from);
    }
    for (std::size_t k = first; k <= last; ++k) {
        unref(runs_[k].set);
    }
    const auto erase_from = runs_.begin() + static_cast<std::ptrdiff_t>(first);
    runs_.erase(erase_from, erase_from + static_cast<std::ptrdiff_t>(last - first + 1));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), kept.begin(), kept.end());
    const std::size_t after = first + kept.size();
    shift_after(after, -(to - from));
    end_ -= to - from;
    // Merges walk downward, so an erased run never shifts an index still to be visited. They cover
    // the seams between the run before first, the kept pieces and the run that follows.
    const std::size_t lowest = first > 0 ? first - 1 : 0;
    for (std::size_t k = std::min(after, runs_.size() - 1); k > lowest; --k) {
        merge_at(k - 1);
    }
}

// Drops every run ending at or before cut and starts the first run that reaches past cut at cut.
// Tag bounds are left as they are; collect compares them against the new base_.
void TagTable::trim_front(std::int64_t cut) {
    while (!runs_.empty()) {
        if (run_end(0) <= cut) {
            const SetId id = runs_.front().set;
            runs_.pop_front();
            unref(id);
        } else {
            runs_.front().start = cut;
            break;
        }
    }
    base_ = cut;
}

SetId TagTable::set_at(int pos) const {
    // Positions outside the text carry the empty set.
    if (pos < 0 || pos >= length()) {
        return NO_TAGS;
    }
    return runs_[run_index(base_ + pos)].set;
}

std::vector<TextRange> TagTable::ranges(TagId tag) const {
    std::vector<TextRange> out;
    for_each_run(tag, [&out](TextRange range, SetId) {
        // Touching runs that hold the tag are joined: runs [0, 4) {a} and [4, 9) {a, b} give one
        // range [0, 9) for a.
        if (!out.empty() && out.back().end == range.start) {
            out.back().end = range.end;
        } else {
            out.push_back(range);
        }
    });
    return out;
}

TextRange TagTable::range_around(int pos, TagId tag) const {
    if (pos < 0 || pos >= length()) {
        return TextRange{pos, pos};
    }
    const std::size_t at = run_index(base_ + pos);
    if (!holds(runs_[at].set, tag)) {
        return TextRange{pos, pos};
    }
    std::size_t first = at;
    // Walks outward over neighbouring runs that also hold the tag, so the result spans runs with
    // differing sets.
    while (first > 0 && holds(runs_[first - 1].set, tag)) {
        --first;
    }
    std::size_t last = at;
    while (last + 1 < runs_.size() && holds(runs_[last + 1].set, tag)) {
        ++last;
    }
    return TextRange{static_cast<int>(runs_[first].start - base_), static_cast<int>(run_end(last) - base_)};
}

void TagTable::watch(TagId id) {
    TagRecord& rec = tags_[id];
    // The flag keeps a tag from being listed twice.
    if (!rec.watched) {
        rec.watched = true;
        watched_.push_back(id);
    }
}

void TagTable::drop(TagId id) {
    names_.remove(tags_[id].name);
    // Resetting the record clears in_use, so loops over tags_ skip the freed slot until tag()
    // takes it again.
    tags_[id] = TagRecord{};
    free_tags_.push_back(id);
}

QStringList TagTable::styled_item_tags() const {
    QStringList names;
    for (const TagRecord& rec : tags_) {
        if (rec.in_use && rec.scope == TagScope::item && rec.style) {
            names.append(rec.name);
        }
    }
    return names;
}

void TagTable::collect() {
    // Compacts watched_ in place. Tags that have runs again, or have turned shared, leave the
    // list. Item tags whose place lies entirely before base_ are dropped. The rest stay listed.
    // Freed slots just fall out of the list.
    std::size_t kept = 0;
    for (const TagId id : watched_) {
        TagRecord& rec = tags_[id];
        if (!rec.in_use) {
            continue;
        }
        if (rec.runs > 0 || rec.scope == TagScope::shared) {
            rec.watched = false;
        } else if (rec.hi < base_) {
            drop(id);
        } else {
            watched_[kept++] = id;
        }
    }
    watched_.resize(kept);
}

void TagTable::clear() {
    // Releases every run and every set reference first; only the empty set stays interned.
    trim_front(end_);
    for (TagId id = 0; id < tags_.size(); ++id) {
        TagRecord& rec = tags_[id];
        // Shared tags survive with their style and handlers. Their stale bounds do no harm because
        // for_each_run skips tags with no runs.
        if (rec.in_use && rec.scope == TagScope::item) {
            drop(id);
        } else {
            rec.watched = false;
        }
    }
    watched_.clear();
    // Positions restart from zero for the next text.
    base_ = end_ = 0;
}

}  // namespace ostrel::feedview::detail
