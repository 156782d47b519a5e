// The control API for tests and demos (/_control/...): push a chosen event, switch
// faults, list the requests received, and the newsroom that publishes on its own.
#include <thread>

#include "route_util.h"

namespace ostrel::sim {

namespace {

// An empty body counts as an empty object, so POST /_control/event with no body pushes a generated
// news item. A body that fails to parse, or is not an object, throws invalid_argument, which
// guarded turns into a 400.
Json body_of(const httplib::Request& req) {
    if (req.body.empty()) return Json::object();
    auto body = parse_json(req.body);
    if (!body || !body->is_object()) throw std::invalid_argument("body must be a JSON object");
    return *body;
}

// POST /_control/event {"event": "news", "data": {...}, "id": "...", "raw": "...", "store": true}
Json push_event(Sim& sim, const Json& body) {
    // "raw" skips everything else: the text goes to every stream as it is, with no name, data or
    // id, and nothing is stored in the history.
    if (body.contains("raw")) {
        sim.hub.broadcast(StreamEvent{"", "", "", body["raw"].get<std::string>()});
        return Json{{"ok", true}, {"subscribers", sim.hub.subscriber_count()}};
    }
    std::string name = body.value("event", std::string("news"));
    Json data = body.contains("data") ? body["data"] : Json();
    // A non-string "id" still counts as present below, so it leaves the id empty instead of
    // falling back to the item's ts.
    std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : "";
    if (name == "news") {
        // A fresh strictly increasing timestamp is drawn even when the caller supplies data. It is
        // used only for the defaults filled in below.
        TimePoint ts = sim.hub.next_ts();
        if (data.is_null()) data = sim.content.news(ts);
        if (data.is_object() && !data.contains("ts")) data["ts"] = iso_ms(ts);
        // The default hash is the first 24 hex characters of the SHA-256 of the ts text followed
        // by "control". It is distinct for each pushed item because next_ts never repeats a value.
        if (data.is_object() && !data.contains("hash")) data["hash"] = sha256_hex(iso_ms(ts) + "control").substr(0, 24);
        if (!body.contains("id")) id = field_text(data, "ts");
        // Storing lets /api/news and /api/news/{hash} return the item later. add_history also
        // moves the hub clock past a later ts given by the caller.
        if (body.value("store", true)) sim.hub.add_history(data);
        sim.hub.broadcast(StreamEvent{"news", feed_item(data).dump(), id, ""});
    } else {
        // Events other than news are sent as given. Missing data is sent as the text null.
        sim.hub.broadcast(StreamEvent{name, data.dump(), id, ""});
    }
    return Json{{"ok", true}, {"subscribers", sim.hub.subscriber_count()}, {"data", data}};
}

// Every control route answers 200 with the returned JSON. Any std::exception, including those
// thrown by body_of and apply_faults, becomes a 400 carrying its message.
Handler guarded(std::function<Json(const httplib::Request&)> work) {
    return [work = std::move(work)](const httplib::Request& req, httplib::Response& res) {
        try {
            reply_json(res, 200, work(req));
        } catch (const std::exception& e) {
            reply_error(res, 400, e.what());
        }
    };
}

}  // namespace

void install_control_routes(httplib::Server& server, Sim& sim) {
    // The lambdas capture sim by reference, so the Sim must outlive the server.
    server.Post("/_control/event", guarded([&sim](const auto& req) { return push_event(sim, body_of(req)); }));
    server.Get("/_control/faults", guarded([&sim](const auto&) { return to_json(sim.hub.faults()); }));
    server.Post("/_control/faults", guarded([&sim](const auto& req) {
                    // This is a read-modify-write on a copy: keys missing from the patch keep
                    // their current values. If apply_faults throws partway, set_faults is never
                    // reached and the hub is left unchanged.
                    Faults faults = sim.hub.faults();
                    apply_faults(faults, body_of(req));
                    sim.hub.set_faults(faults);
                    return to_json(faults);
                }));
    server.Delete("/_control/faults", guarded([&sim](const auto&) {
                      // This resets to the defaults of Faults, not to the faults given on the
                      // command line.
                      sim.hub.set_faults(Faults{});
                      return to_json(Faults{});
                  }));
    server.Get("/_control/requests", guarded([&sim](const auto&) {
                   Json reply = Json::object();
                   reply["requests"] = sim.hub.requests();
                   return reply;
               }));
    server.Delete("/_control/requests", guarded([&sim](const auto&) {
                      sim.hub.clear_requests();
                      return Json{{"ok", true}};
                  }));
    server.Get("/_control/state", guarded([&sim](const auto&) {
                   return Json{{"subscribers", sim.hub.subscriber_count()},
                               {"history", sim.hub.history().size()},
                               {"token", sim.auth.token()},
                               {"magic", sim.auth.magic()},
                               {"base_url", sim.base_url},
                               {"keepalives", sim.keepalives_sent.load()}};
               }));
    server.Post("/_control/jwt", guarded([&sim](const auto& req) {
                    // A missing "exp" passes 0 to issue_jwt.
                    return Json{{"jwt", sim.auth.issue_jwt(body_of(req).value("exp", 0L))}};
                }));
    server.Post("/_control/unbind", guarded([&sim](const auto&) {
                    sim.auth.unbind_all();
                    return Json{{"ok", true}};
                }));
    server.Post("/_control/close-streams", guarded([&sim](const auto&) {
                    sim.hub.close_streams();
                    return Json{{"ok", true}};
                }));
}

void run_newsroom(Sim& sim) {
    using namespace std::chrono;
    auto last_notice = steady_clock::now();
    std::mt19937 dice(static_cast<unsigned>(sim.options.seed));
    // Runs on a detached thread until main sets stopping once the server stops listening.
    while (!sim.stopping) {
        // With no rate set, the loop only polls the stopping flag every 200 ms.
        if (sim.options.rate <= 0) {
            std::this_thread::sleep_for(milliseconds(200));
            continue;
        }
        // The sleep is one item's interval, for example 5 s at the default rate of 0.2.
        std::this_thread::sleep_for(duration<double>(1.0 / sim.options.rate));
        Json item = sim.content.news(sim.hub.next_ts());
        sim.hub.publish_news(item);
        // Quiet mode still publishes news but skips both the quotes and the notices.
        if (sim.options.quiet) continue;
        // The generator is seeded from the content seed, so the pattern of quotes, roughly one
        // item in three, is the same on every run with that seed.
        if (dice() % 3 == 0) {
            sim.hub.broadcast(StreamEvent{"quote", sim.content.quote(item, Clock::now()).dump(), "", ""});
        }
        // The first notice comes five minutes after the newsroom starts, then at most one every
        // five minutes.
        if (steady_clock::now() - last_notice > minutes(5)) {
            last_notice = steady_clock::now();
            sim.hub.broadcast(StreamEvent{"notice", sim.notices_now().dump(), "", ""});
        }
    }
}

}  // namespace ostrel::sim
