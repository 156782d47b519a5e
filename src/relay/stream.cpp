/*
 * Runs the relay connection on a daemon thread. launch() builds a StreamThread and spawns it, then
 * returns a StreamHandle that it shares with that thread. The handle holds the stop flag and the
 * finished flag, plus one condition variable that serves both the cut-short waits and the wait for
 * the thread to end. StreamThread::run first waits for any thread it replaces to end, then does
 * one boot load, then loops. Each pass of the loop does a gap load from the last event id, reads
 * the stream through a fresh SseParser, and sleeps a jittered back-off that doubles each time.
 * StreamSlot passes its current handle as `previous` to the next launch, so two threads never
 * overlap.
 */
#include "relay/stream.h"

#include <algorithm>
#include <optional>
#include <random>
#include <unordered_set>
#include <utility>

#include "net/http.h"
#include "relay/idle_cuts.h"
#include "relay/relay_api.h"
#include "relay/sse.h"
#include "storage/applog.h"
#include "storage/daemon.h"

namespace ostrel::feed {

namespace {

constexpr const char* LOGGER = "ostrel.client.feed";

double random_jitter() {
    // Seeded once per thread, so each call draws a fresh value uniform in [-JITTER, JITTER].
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_real_distribution<double> u(-JITTER, JITTER);
    return u(engine);
}

StatusMessage status(const char* key, Json vars = nullptr) { return StatusMessage{key, std::move(vars)}; }

// Everything the thread holds for its life; nothing of it is shared.
class StreamThread {
  public:
    // backoff_ is declared after options_, so options_ is already built when backoff_ reads from
    // it.
    StreamThread(std::string relay_host, http::Headers headers, EventCallback on_event, StatusCallback on_status,
                 StreamOptions options, std::shared_ptr<StreamHandle> handle, std::shared_ptr<StreamHandle> previous)
        : relay_host_(std::move(relay_host)),
          headers_(std::move(headers)),
          on_event_(std::move(on_event)),
          on_status_(std::move(on_status)),
          options_(std::move(options)),
          handle_(std::move(handle)),
          previous_(std::move(previous)),
          backoff_(options_.backoff_base_s) {}

    void run() {
        if (!wait_for_previous()) return;
        if (!boot()) return;
        on_status_(status("status.connecting"));
        // Any exception from a pass, callbacks included, lands in the catch below. It waits the
        // base back-off rather than the doubled one, then tries again.
        backoff_ = options_.backoff_base_s;
        while (!handle_->stop_requested()) {
            try {
                if (!pass()) return;
            } catch (...) {
                if (handle_->stop_requested()) return;
                applog::log_exception(LOGGER, spdlog::level::err, "erro inesperado no loop do feed — reconectando",
                                      std::current_exception());
                on_status_(status("status.internal_error"));
                sleep(with_jitter(options_.backoff_base_s, options_.jitter));
            }
        }
    }

  private:
    enum class Outcome { ended, reconnect, proxy_auth };

    // The thread this one replaces has ended (false: this one was stopped meanwhile).
    bool wait_for_previous() {
        if (!previous_) return true;
        previous_->stop();
        // Polls every 200 ms, so a stop of this thread is noticed within that time even while the
        // old thread is still running.
        while (!previous_->wait_finished(std::chrono::milliseconds(200))) {
            if (handle_->stop_requested()) return false;
        }
        // Drops the reference so that the old handle is released once it has ended.
        previous_.reset();
        return !handle_->stop_requested();
    }

    // Nothing is handed on once the thread is asked to end.
    void emit(FeedEvent event) {
        if (!handle_->stop_requested()) on_event_(std::move(event));
    }

    http::Request request(const char* path, http::Query query, long read_limit_s) const {
        http::Request r;
        r.url = relay_host_ + path;
        r.query = std::move(query);
        r.headers = headers_;
        r.connect_limit_s = options_.connect_limit_s;
        r.read_limit_s = read_limit_s;
        // The request holds a pointer to the handle's stop flag, which lets stop() abort it. The
        // handle outlives the request because the thread keeps a shared_ptr to it.
        r.stop = &handle_->stop_flag();
        return r;
    }

    // Returns false when the relay refused the credential.
    bool boot() {
        try {
            auto response = http::perform(
                request("/api/news", {{"limit", std::to_string(BOOT_LIMIT)}}, options_.load_read_limit_s));
            // A 401 ends the thread before any stream request. Any other error status skips the
            // boot events and BOOT_DONE and leaves last_id_ unset.
            if (response.status == 401) {
                emit(make_event(events::TOKEN_EXPIRED));
                return false;
            }
            if (response.status >= 400) return true;
            Json items = http::parse_body(response);
            if (!items.is_array()) throw http::ProtocolError("boot: resposta não é uma lista");
            // The front is taken as the newest item (line below), so walking backwards hands the
            // items on oldest first.
            for (auto it = items.rbegin(); it != items.rend(); ++it) emit(make_event(events::NEWS_BOOT, *it));
            emit(make_event(events::BOOT_DONE));
            // If the newest item has no ts, the throw lands in the catch below. By then the events
            // have already gone out, but last_id_ stays unset, so no gap load runs until an id:
            // line arrives.
            if (!items.empty()) last_id_ = newest_ts(items.front());
            applog::get(LOGGER)->info("boot: {} notícias carregadas", items.size());
        } catch (...) {
            applog::log_exception(LOGGER, spdlog::level::warn, "boot /api/news falhou — seguindo para o stream",
                                  std::current_exception());
        }
        return true;
    }

    static std::string newest_ts(const Json& item) {
        if (item.is_object()) {
            auto ts = item.find("ts");
            if (ts != item.end() && ts->is_string() && !ts->get_ref<const std::string&>().empty()) {
                return ts->get<std::string>();
            }
        }
        throw http::ProtocolError("boot: notícia mais recente sem ts");
    }

    // One pass of the connection loop; false when the thread ends.
    bool pass() {
        if (last_id_) gap_load(*last_id_);
        Outcome outcome = read_stream();
        if (outcome == Outcome::ended) return false;
        if (handle_->stop_requested()) return false;
        // A proxy asking for credentials is said as such, not as a relay failure.
        on_status_(status(outcome == Outcome::proxy_auth ? "status.proxy_auth" : "status.reconnecting",
                          Json{{"s", backoff_}}));
        sleep(with_jitter(backoff_, options_.jitter));
        // With base 2 and cap 60 the waits run 2, 4, 8, 16, 32, 60, 60… A connection that opens
        // resets backoff_ to the base in on_open.
        backoff_ = std::min(backoff_ * 2, options_.backoff_cap_s);
        return true;
    }

    void gap_load(const std::string& since) {
        Json items;
        try {
            auto response = http::perform(request("/api/news", {{"since", since}}, options_.load_read_limit_s));
            // An error status or a runtime_error skips this gap load quietly. Other exceptions
            // reach the catch in run().
            if (response.status >= 400) return;
            items = http::parse_body(response);
            if (!items.is_array()) throw http::ProtocolError("gap: resposta não é uma lista");
        } catch (const std::runtime_error&) {
            applog::log_exception(LOGGER, spdlog::level::debug, "gap recovery falhou", std::current_exception());
            return;
        }
        // The last event id stays where the stream left it, so while streams end before
        // any id: line (a quiet relay behind a proxy's idle limit), every gap load returns
        // what the earlier ones did: each item is handed on once.
        size_t fresh = 0;
        for (auto& item : items) {
            std::string hash = item.is_object() ? field_text(item, "hash") : std::string();
            // Items without a hash are never de-duplicated and go out on every gap load.
            if (!hash.empty() && !gap_delivered_.insert(hash).second) continue;
            emit(make_event(events::NEWS, std::move(item)));
            ++fresh;
        }
        if (fresh > 0) applog::get(LOGGER)->info("gap recovery: {} notícias recuperadas", fresh);
    }

    void set_last_id(std::string id) {
        // An empty id or a repeated one is ignored, so the set of items already handed on is not
        // cleared without a reason.
        if (id.empty() || id == last_id_) return;
        last_id_ = std::move(id);
        gap_delivered_.clear();  // the next gap load starts after this id
    }

    Outcome read_stream() {
        bool refused = false;
        // A fresh parser per connection, so no partial line or event name carries over from a
        // stream that broke.
        SseParser parser([this](FeedEvent event) { emit(std::move(event)); },
                         [this](std::string id) { set_last_id(std::move(id)); });
        bool opened = false;
        auto last_byte = std::chrono::steady_clock::now();
        http::StreamCallbacks callbacks;
        callbacks.on_open = [&](long code) {
            // A 401 is only noted here. After the request returns it becomes TOKEN_EXPIRED and
            // ends the thread.
            if (code == 401) {
                refused = true;
                return false;
            }
            if (code >= 400) return false;
            opened = true;
            // An open connection clears proxy_refused_, so a later 407 is logged again.
            proxy_refused_ = false;
            last_byte = std::chrono::steady_clock::now();
            on_status_(status("status.connected"));
            applog::get(LOGGER)->info("feed conectado ({})", relay_host_);
            backoff_ = options_.backoff_base_s;
            return true;
        };
        callbacks.on_bytes = [&](std::string_view bytes) {
            last_byte = std::chrono::steady_clock::now();
            parser.feed(bytes);
        };
        // How long the stream had been quiet when it ended.
        auto quiet_s = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - last_byte).count();
        };
        try {
            long code = http::stream(request("/api/stream", {}, options_.read_limit_s), callbacks);
            if (refused) {
                applog::get(LOGGER)->warn("stream 401 — token/sessão expirado");
                emit(make_event(events::TOKEN_EXPIRED));
                return Outcome::ended;
            }
            // Only a successful stream flushes its last line that has no ending. After an error
            // status nothing is parsed.
            if (code < 400) parser.finish();
            // An open stream that ends without an error is a dropped stream like any other.
            if (opened) note_end(quiet_s());
        } catch (const http::NetworkError& error) {
            if (handle_->stop_requested()) return Outcome::ended;
            if (error.kind() == http::PROXY_AUTH) {
                idle_cuts_.interrupted();
                // std::exchange returns the old flag, so the 407 warning is logged only on the
                // first of a run of proxy refusals.
                if (!std::exchange(proxy_refused_, true)) {
                    applog::get(LOGGER)->warn("{} (HTTP 407) — reconectando em {}s", http::PROXY_AUTH_TEXT, backoff_);
                }
                return Outcome::proxy_auth;
            }
            // A broken transfer after the same silence each time is the pattern said once;
            // its drops go to the debug level from then on.
            bool idle_cut = false;
            // Only a transfer that breaks after the stream opened counts toward the idle pattern.
            // Every other failure resets it.
            if (opened && error.kind() == "transfer") {
                idle_cut = note_end(quiet_s());
            } else {
                idle_cuts_.interrupted();
            }
            applog::get(LOGGER)->log(idle_cut ? spdlog::level::debug : spdlog::level::info,
                                     "stream desconectado ({}) — reconectando em {}s", error.kind(), backoff_);
        }
        // A connection that never opened breaks any pattern of idle ends. The proxy branch did the
        // same before it returned.
        if (!opened) idle_cuts_.interrupted();
        return Outcome::reconnect;
    }

    // Ends after the same silence, again and again, are said once in the log. Returns
    // whether this end fits that pattern.
    bool note_end(double quiet_s) {
        IdleCuts::End end = idle_cuts_.ended(quiet_s);
        if (end.report) {
            applog::get(LOGGER)->warn(
                "o stream é encerrado após cerca de {:.0f} s sem dados, conexão após conexão (limite de "
                "ociosidade de um proxy ou do relay): o cliente reconecta e recupera o que faltar; esta mensagem "
                "não se repete",
                end.limit_s);
        }
        // read_stream uses this to log a drop that fits the known pattern at debug level instead
        // of info.
        return end.known;
    }

    void sleep(double seconds) {
        if (options_.sleep) {
            options_.sleep(seconds);
        } else {
            // The handle's wait returns early when stop() is called. An injected sleep replaces
            // it, for example in tests.
            handle_->sleep_for(seconds);
        }
    }

    std::string relay_host_;
    http::Headers headers_;
    EventCallback on_event_;
    StatusCallback on_status_;
    StreamOptions options_;
    std::shared_ptr<StreamHandle> handle_;
    std::shared_ptr<StreamHandle> previous_;
    // Unset until the boot load or an id: line supplies an id. While unset, pass() does no gap
    // load.
    std::optional<std::string> last_id_;
    std::unordered_set<std::string> gap_delivered_;  // gap items handed on since last_id_ was set
    IdleCuts idle_cuts_;
    bool proxy_refused_ = false;  // the last pass met a 407 from the proxy (logged once per run)
    // Seconds to wait before the next connection.
    int backoff_;
};

}  // namespace

double with_jitter(double seconds, const std::function<double()>& jitter) {
    double u = jitter ? jitter() : random_jitter();
    // u is clamped even when it comes from an injected source. For example, 10 s with u = 0.1
    // gives 11 s, and with u = 0.5 it is clamped to 0.2 and gives 12 s.
    return seconds * (1.0 + std::clamp(u, -JITTER, JITTER));
}

void StreamHandle::stop() {
    // The flag is set under the mutex, so a thread in sleep_for cannot check the predicate and
    // then miss this notify.
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

bool StreamHandle::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool StreamHandle::wait_finished(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Returns true at once if the thread has already finished. The predicate guards against
    // spurious wakeups.
    return changed_.wait_for(lock, limit, [this] { return finished_; });
}

void StreamHandle::sleep_for(double seconds) {
    std::unique_lock lock(mutex_);
    // Returns on timeout or as soon as stop() notifies.
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_.load(); });
}

void StreamHandle::mark_finished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

namespace {

std::shared_ptr<StreamHandle> launch(const std::string& relay_host, const Credentials& creds, EventCallback on_event,
                                     StatusCallback on_status, StreamOptions options,
                                     std::shared_ptr<StreamHandle> previous) {
    auto handle = std::make_shared<StreamHandle>();
    auto thread = std::make_shared<StreamThread>(
        relay_host, relay_headers(feed_credential(creds.jwt, creds.token), creds.device_id, DeviceHeader::always, true),
        std::move(on_event), std::move(on_status), std::move(options), handle, std::move(previous));
    // The lambda owns shared_ptrs to both the thread object and the handle, so they stay alive for
    // as long as the daemon runs.
    spawn_daemon("feed-stream", [thread, handle] {
        struct Finish {
            StreamHandle& h;
            // A destructor marks the thread finished whether run() returns or throws, so
            // wait_finished never waits on a thread that has gone.
            ~Finish() { h.mark_finished(); }
        } finish{*handle};
        thread->run();
    });
    return handle;
}

}  // namespace

std::shared_ptr<StreamHandle> start(const std::string& relay_host, const Credentials& creds, EventCallback on_event,
                                    StatusCallback on_status, StreamOptions options) {
    return launch(relay_host, creds, std::move(on_event), std::move(on_status), std::move(options), nullptr);
}

StreamSlot::~StreamSlot() { stop(); }

std::shared_ptr<StreamHandle> StreamSlot::start(const std::string& relay_host, const Credentials& creds,
                                                EventCallback on_event, StatusCallback on_status,
                                                StreamOptions options) {
    std::lock_guard lock(mutex_);
    // The old handle is handed to the new thread, which stops it and waits for it itself, so this
    // call never blocks on the old thread.
    current_ = launch(relay_host, creds, std::move(on_event), std::move(on_status), std::move(options), current_);
    return current_;
}

void StreamSlot::stop() {
    std::lock_guard lock(mutex_);
    // Only asks the thread to end. It does not wait, and current_ stays set.
    if (current_) current_->stop();
}

}  // namespace ostrel::feed
