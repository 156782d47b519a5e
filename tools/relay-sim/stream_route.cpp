// GET /api/stream: the live event stream, one subscriber per connection.
#include <optional>
#include <thread>

#include "route_util.h"

namespace ostrel::sim {

namespace {

// How long a silenced stream is held open before the simulator gives up on it; the
// client leaves much earlier (its read limit).
constexpr auto SILENCE_MAX = std::chrono::seconds(90);

// Holds one stream's state between calls of `serve`. It is shared by the content provider and the
// release callback.
struct Connection {
    std::shared_ptr<Subscriber> subscriber;
    std::optional<TimePoint> silent_since;  // the silence fault holds this stream
    bool greeted = false;
    // Counts only the generated events written to this stream, not raw ones. It is used by the
    // drop-after fault.
    int sent = 0;
};

std::string format(const StreamEvent& event, bool broken_json) {
    // A raw event is sent exactly as stored and is never affected by the broken-JSON fault.
    if (!event.raw.empty()) return event.raw;
    std::string out;
    if (!event.id.empty()) out += "id: " + event.id + "\n";
    out += "event: " + event.name + "\n";
    // A line the client must skip, keeping the event name for the good line after it.
    if (broken_json) out += "data: {\"hash\": \"quebrado\", \"manchete\": \n";
    out += "data: " + event.data + "\n\n";
    return out;
}

// Called again and again by the chunked provider, writing at most one piece per call. Returning
// false drops the connection, while `sink.done()` ends the stream normally.
bool serve(Sim& sim, Connection& c, httplib::DataSink& sink) {
    if (sim.stopping) {
        sink.done();
        return true;
    }
    Faults faults = sim.hub.faults();
    if (faults.silence) {
        if (!c.silent_since) c.silent_since = Clock::now();
        // The silence fault writes nothing at all, not even keep-alives. After 90 s of continuous
        // silence the stream is closed. Once the fault clears, the timer starts over.
        if (Clock::now() - *c.silent_since >= SILENCE_MAX) {
            sink.done();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    }
    c.silent_since.reset();
    if (!c.greeted) {
        c.greeted = true;
        // The first write is a 13-byte comment, ": relay-sim" followed by a blank line. The queued
        // events come after it.
        return sink.write(": relay-sim\n\n", 13);
    }
    // Waits up to keepalive_ms for an event. When nothing arrives, a keep-alive comment is sent,
    // unless the subscriber has been closed, in which case the stream ends.
    auto event = c.subscriber->pop(std::chrono::milliseconds(sim.options.keepalive_ms));
    if (!event) {
        if (c.subscriber->closed()) {
            sink.done();
            return true;
        }
        const std::string keepalive = ":" + sim.options.keepalive_text + "\n";
        if (!sink.write(keepalive.data(), keepalive.size())) return false;
        ++sim.keepalives_sent;
        return true;
    }
    std::string text = format(*event, faults.broken_json && event->raw.empty());
    if (!sink.write(text.data(), text.size())) return false;
    // With drop_after set to N, the stream ends after the Nth generated event.
    if (event->raw.empty() && faults.drop_after > 0 && ++c.sent >= faults.drop_after) sink.done();
    return true;
}

}  // namespace

void install_stream_route(httplib::Server& server, Sim& sim) {
    server.Get("/api/stream", with_faults(sim, "/api/stream", [&sim](const auto& req, auto& res) {
                   if (!require_account(sim, req, res)) return;
                   auto c = std::make_shared<Connection>();
                   c->subscriber = sim.hub.subscribe();
                   if (!sim.options.quiet) {
                       // The notice and the version are queued before the provider starts. They
                       // are therefore this stream's first events, ahead of anything the hub
                       // publishes later.
                       c->subscriber->push(StreamEvent{"notice", sim.notices_now().dump(), "", ""});
                       c->subscriber->push(StreamEvent{
                           "version", version_announcement(sim.options.latest, sim.base_url).dump(), "", ""});
                   }
                   res.set_header("Cache-Control", "no-cache");
                   res.set_chunked_content_provider(
                       "text/event-stream", [&sim, c](size_t, httplib::DataSink& sink) { return serve(sim, *c, sink); },
                       [&sim, c](bool) {
                           // Runs when the connection ends for any reason, so the hub stops
                           // queueing events for this stream.
                           c->subscriber->close();
                           sim.hub.unsubscribe(c->subscriber);
                       });
               }));
}

}  // namespace ostrel::sim
