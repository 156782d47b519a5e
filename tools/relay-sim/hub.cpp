/*
 * Keeps the simulator's shared state behind one mutex: a history of whole news items capped at
 * 20000 (oldest dropped first), a request log capped at 5000, the current fault switches and the
 * set of open stream subscribers. Route handlers read copies of this state, because faults(),
 * history() and requests() all return copies. Each Subscriber has its own mutex, condition
 * variable and unbounded queue. broadcast() pushes to every subscriber while holding the hub
 * mutex, so the lock order is always hub first, then subscriber. set_faults() and hold_if_next()
 * share a second condition variable, so a request parked by "hold_next" wakes as soon as the
 * switch changes.
 */
#include "hub.h"

#include <algorithm>
#include <stdexcept>

#include "content.h"

namespace ostrel::sim {

namespace {

constexpr size_t HISTORY_CAP = 20000;
constexpr size_t REQUEST_LOG_CAP = 5000;

// Duplicates collapse into one entry. Non-string elements raise a json exception, which
// apply_faults converts into invalid_argument.
std::set<std::string> string_set(const Json& value) {
    if (!value.is_array()) throw std::invalid_argument("expected a list of routes");
    std::set<std::string> out;
    for (const auto& v : value) out.insert(v.get<std::string>());
    return out;
}

}  // namespace

// Every key written here is accepted by apply_faults, so a GET /_control/faults reply can be
// posted back as it is.
Json to_json(const Faults& f) {
    Json status = Json::object();
    for (const auto& [route, code] : f.status) status[route] = code;
    Json redirect = Json::object();
    for (const auto& [route, location] : f.redirect) redirect[route] = location;
    return Json{{"status", status},
                {"redirect", redirect},
                {"redirect_status", f.redirect_status},
                {"not_json", f.not_json},
                {"wrong_shape", f.wrong_shape},
                {"empty_reply", f.empty_reply},
                {"drop_after", f.drop_after},
                {"silence", f.silence},
                {"broken_json", f.broken_json},
                {"delay_ms", f.delay_ms},
                {"me_401_with_device", f.me_401_with_device},
                {"search_past_limit", f.search_past_limit},
                {"hold_next", f.hold_next},
                {"update_descriptor", f.update_descriptor}};
}

// Only keys present in the patch change. "status" and "redirect" replace their whole map, so
// {"status": {}} clears every forced status. A non-object "update_descriptor" falls through to the
// unknown-fault error.
void apply_faults(Faults& f, const Json& patch) {
    if (!patch.is_object()) throw std::invalid_argument("faults must be an object");
    try {
        for (const auto& [key, value] : patch.items()) {
            if (key == "status") {
                f.status.clear();
                for (const auto& [route, code] : value.items()) f.status[route] = code.get<int>();
            } else if (key == "redirect") {
                f.redirect.clear();
                for (const auto& [route, location] : value.items()) f.redirect[route] = location.get<std::string>();
            } else if (key == "redirect_status") {
                f.redirect_status = value.get<int>();
            } else if (key == "not_json") {
                f.not_json = string_set(value);
            } else if (key == "wrong_shape") {
                f.wrong_shape = string_set(value);
            } else if (key == "empty_reply") {
                f.empty_reply = string_set(value);
            } else if (key == "drop_after") {
                f.drop_after = value.get<int>();
            } else if (key == "silence") {
                f.silence = value.get<bool>();
            } else if (key == "broken_json") {
                f.broken_json = value.get<bool>();
            } else if (key == "delay_ms") {
                f.delay_ms = value.get<int>();
            } else if (key == "me_401_with_device") {
                f.me_401_with_device = value.get<bool>();
            } else if (key == "search_past_limit") {
                f.search_past_limit = value.get<bool>();
            } else if (key == "hold_next") {
                f.hold_next = value.get<std::string>();
            } else if (key == "update_descriptor" && value.is_object()) {
                f.update_descriptor = value;
            } else {
                throw std::invalid_argument("unknown fault: " + key);
            }
        }
    } catch (const nlohmann::json::exception& e) {
        // Type errors such as "drop_after": "x" arrive as nlohmann exceptions. They are rethrown
        // as the single exception type that callers handle.
        throw std::invalid_argument(e.what());
    }
}

void Subscriber::push(StreamEvent event) {
    std::lock_guard lock(mutex_);
    // The queue has no bound: a subscriber that stops popping keeps gathering every broadcast.
    queue_.push_back(std::move(event));
    changed_.notify_all();
}

std::optional<StreamEvent> Subscriber::pop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups. pop returns early on a push or a close.
    changed_.wait_for(lock, limit, [this] { return closed_ || !queue_.empty(); });
    // Once the subscriber is closed, any events still queued are never returned.
    if (closed_ || queue_.empty()) return std::nullopt;
    StreamEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

void Subscriber::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool Subscriber::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

TimePoint Hub::next_ts() {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now());
    // Values are whole milliseconds and strictly increasing. For example, two calls at
    // 12:00:00.500 return .500 and then .501, and a stored item with a later ts pushes the next
    // value past it.
    last_ts_ = std::max<TimePoint>(now, last_ts_ + std::chrono::milliseconds(1));
    return last_ts_;
}

void Hub::add_history(Json item) {
    std::lock_guard lock(mutex_);
    // An item without a parsable ts is stored but leaves the clock as it was.
    if (auto ts = parse_iso(field_text(item, "ts")); ts && *ts > last_ts_) last_ts_ = *ts;
    history_.push_back(std::move(item));
    if (history_.size() > HISTORY_CAP) history_.erase(history_.begin());
}

void Hub::publish_news(const Json& item) {
    add_history(item);
    // The stream gets the feed form of the item, while the history keeps the whole item. The
    // item's ts text becomes the event id.
    broadcast(StreamEvent{"news", feed_item(item).dump(), field_text(item, "ts"), ""});
}

void Hub::broadcast(const StreamEvent& event) {
    std::lock_guard lock(mutex_);
    for (const auto& s : subscribers_) s->push(event);
}

std::vector<Json> Hub::latest(size_t limit) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    // Walks from the newest item. A limit of 0 gives an empty list.
    for (auto it = history_.rbegin(); it != history_.rend() && out.size() < limit; ++it) {
        out.push_back(feed_item(*it));
    }
    return out;
}

std::vector<Json> Hub::since(TimePoint after) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    // A linear scan in stored order. The comparison is strict, so an item with exactly `after` as
    // its ts is excluded. Items without a parsable ts are skipped.
    for (const auto& item : history_) {
        auto ts = parse_iso(field_text(item, "ts"));
        if (ts && *ts > after) out.push_back(feed_item(item));
    }
    return out;
}

std::optional<Json> Hub::find(const std::string& hash) const {
    std::lock_guard lock(mutex_);
    // Searching from the newest means a duplicated hash resolves to the latest item. The whole
    // item is returned, not its feed form.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
        if (field_text(*it, "hash") == hash) return *it;
    }
    return std::nullopt;
}

std::vector<Json> Hub::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::shared_ptr<Subscriber> Hub::subscribe() {
    // The subscriber is allocated before the hub lock is taken, keeping the locked section short.
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mutex_);
    subscribers_.insert(s);
    return s;
}

void Hub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(subscriber);
}

size_t Hub::subscriber_count() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

void Hub::close_streams() {
    std::lock_guard lock(mutex_);
    // Closing wakes each stream blocked in pop. Erasing an already cleared subscriber in
    // unsubscribe later does nothing.
    for (const auto& s : subscribers_) s->close();
    subscribers_.clear();
}

void Hub::log_request(Json entry) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(entry));
    // At the cap, each new entry drops the oldest one.
    if (requests_.size() > REQUEST_LOG_CAP) requests_.pop_front();
}

Json Hub::requests() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& r : requests_) list.push_back(r);
    return list;
}

void Hub::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

Faults Hub::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void Hub::set_faults(Faults faults) {
    {
        std::lock_guard lock(mutex_);
        // hold_taken_ resets only when the route named changes. Setting the same route again does
        // not arm a new hold.
        if (faults.hold_next != faults_.hold_next) hold_taken_ = false;
        faults_ = std::move(faults);
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    faults_changed_.notify_all();
}

void Hub::hold_if_next(const std::string& route) {
    std::unique_lock lock(mutex_);
    // For example, with hold_next "/api/claim", the first claim request waits here and later
    // claims pass through. Requests on other routes return at once.
    if (faults_.hold_next != route || hold_taken_) return;
    hold_taken_ = true;
    // wait_for releases the hub mutex while waiting. Any change of hold_next, including clearing
    // it, releases the held request, and after one minute it goes on regardless.
    faults_changed_.wait_for(lock, std::chrono::minutes(1), [&] { return faults_.hold_next != route; });
}

}  // namespace ostrel::sim
