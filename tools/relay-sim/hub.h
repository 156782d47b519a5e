#pragma once
// The simulator's shared state: the news history, the open streams, the fault
// switches and the log of requests received. Every member is safe to use from the
// server's worker threads.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim_util.h"
#include "util/json.h"

namespace ostrel::sim {

// Fault switches; each can be changed while the simulator runs.
struct Faults {
    std::map<std::string, int> status;        // route ("/api/claim", "/api/news/{hash}") → forced status
    std::set<std::string> not_json;           // routes answering 200 with text that is not JSON
    std::set<std::string> wrong_shape;        // routes answering 200 with JSON of the wrong shape
    std::set<std::string> empty_reply;        // routes answering 200 with {}
    int drop_after = 0;                       // stream: end normally after this many events (0: never)
    bool silence = false;                     // streams: not a byte more while set (new ones: headers only)
    bool broken_json = false;                 // stream: a broken data line before every event
    int delay_ms = 0;                         // every request waits this long before its reply
    bool me_401_with_device = false;          // /api/me refuses requests that carry X-Device-Id
    bool search_past_limit = false;           // /api/search answers up to 1000 items, whatever the limit asked
    std::string hold_next;                    // the next request on this route waits until this is cleared
    Json update_descriptor = Json::object();  // members replacing those of the update descriptor

    // Route → the Location of a forced redirect, whose status is `redirect_status`.
    std::map<std::string, std::string> redirect;
    int redirect_status = 302;
};

Json to_json(const Faults& faults);
// Applies the members present in `patch`; throws std::invalid_argument on a bad one.
void apply_faults(Faults& faults, const Json& patch);

// One event of the stream, written as "id:", "event:" and "data:" lines; `raw` text
// is written as it is.
struct StreamEvent {
    std::string name;
    std::string data;
    std::string id;
    std::string raw;
};

class Subscriber {
  public:
    void push(StreamEvent event);
    // Waits for the next event; nullopt after `limit` or once closed.
    std::optional<StreamEvent> pop(std::chrono::milliseconds limit);
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<StreamEvent> queue_;
    bool closed_ = false;
};

class Hub {
  public:
    // A publication time later than every one before it.
    TimePoint next_ts();

    // Whole items (article text included), kept oldest first.
    void add_history(Json item);
    // Adds to the history and sends to every open stream with its `ts` as id.
    void publish_news(const Json& item);
    void broadcast(const StreamEvent& event);

    std::vector<Json> latest(size_t limit) const;    // newest first
    std::vector<Json> since(TimePoint after) const;  // oldest first
    std::optional<Json> find(const std::string& hash) const;
    std::vector<Json> history() const;

    std::shared_ptr<Subscriber> subscribe();
    void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
    size_t subscriber_count() const;
    void close_streams();

    void log_request(Json entry);
    Json requests() const;
    void clear_requests();

    Faults faults() const;
    void set_faults(Faults faults);
    // Holds the first request on `route` after "hold_next" named it until the switch is
    // cleared (a minute at most); any other request passes at once.
    void hold_if_next(const std::string& route);

  private:
    mutable std::mutex mutex_;
    std::vector<Json> history_;
    std::set<std::shared_ptr<Subscriber>> subscribers_;
    std::deque<Json> requests_;
    Faults faults_;
    bool hold_taken_ = false;  // a request is held (or was) since "hold_next" was set
    std::condition_variable faults_changed_;
    TimePoint last_ts_{};
};

}  // namespace ostrel::sim
