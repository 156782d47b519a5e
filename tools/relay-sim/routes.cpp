// The relay's HTTP interface as the client uses it, with the fault switches applied.
#include <httplib.h>

#include <thread>

#include "route_util.h"
#include "search.h"
#include "util/text.h"

namespace ostrel::sim {

void reply_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void reply_error(httplib::Response& res, int status, const std::string& message) {
    reply_json(res, status, Json{{"error", message}});
}

namespace {

// Leaves out the connection addresses and ports that httplib stores among the request headers, so
// the log holds only what the client sent.
void log_request(Sim& sim, const httplib::Request& req) {
    Json headers = Json::object();
    for (const auto& [name, value] : req.headers) {
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
            headers[name] = value;
        }
    }
    Json query = Json::object();
    for (const auto& [name, value] : req.params) query[name] = value;
    sim.hub.log_request(Json{{"method", req.method},
                             {"path", req.path},
                             {"query", query},
                             {"headers", headers},
                             {"body", req.body},
                             {"ts", iso_ms(Clock::now())}});
}

}  // namespace

// The route argument is the pattern key, such as "/api/news/{hash}", not the actual path. The
// order of steps is: log, hold, delay, then the first matching fault in the order status,
// redirect, not_json, wrong_shape, empty_reply, and only then the handler. A request is logged
// even when a fault answers it.
Handler with_faults(Sim& sim, std::string route, Handler handler) {
    return [&sim, route = std::move(route), handler = std::move(handler)](const httplib::Request& req,
                                                                          httplib::Response& res) {
        log_request(sim, req);
        sim.hub.hold_if_next(route);
        // The faults are read after the hold, so a request released by a faults change sees the
        // new switches.
        Faults faults = sim.hub.faults();
        if (faults.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delay_ms));
        if (auto it = faults.status.find(route); it != faults.status.end()) {
            reply_error(res, it->second, "falha simulada");
            return;
        }
        if (auto it = faults.redirect.find(route); it != faults.redirect.end()) {
            res.status = faults.redirect_status;
            res.set_header("Location", it->second);
            res.set_content("redirecionado", "text/plain");
            return;
        }
        if (faults.not_json.count(route) != 0) {
            res.status = 200;
            res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
            return;
        }
        if (faults.wrong_shape.count(route) != 0) {
            // A bare JSON string where callers expect an object or a list.
            reply_json(res, 200, Json("resposta inesperada"));
            return;
        }
        if (faults.empty_reply.count(route) != 0) {
            reply_json(res, 200, Json::object());
            return;
        }
        handler(req, res);
    };
}

namespace {

std::string bearer(const httplib::Request& req) {
    std::string value = req.get_header_value("Authorization");
    // The scheme match is case-sensitive. Any other Authorization value yields an empty
    // credential.
    if (!starts_with(value, "Bearer ")) return "";
    return std::string(trim(std::string_view(value).substr(7)));
}

}  // namespace

// On failure, the 401 is already written. Callers must return without touching res again.
std::optional<std::string> require_account(Sim& sim, const httplib::Request& req, httplib::Response& res) {
    auto account = sim.auth.account(bearer(req));
    if (!account) reply_error(res, 401, "credencial inválida ou expirada");
    return account;
}

namespace {

// Lenient, unlike body_of in the control routes: a missing, unparseable or non-object body gives
// an empty object, so the fields read from it come back empty.
Json json_body(const httplib::Request& req) {
    auto body = parse_json(req.body);
    return body && body->is_object() ? *body : Json::object();
}

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

void page(httplib::Response& res, const std::string& title, const std::string& body) {
    // Only the title is escaped here. Callers escape the body text themselves.
    res.set_content("<!doctype html><meta charset=\"utf-8\"><title>" + html_escape(title) + "</title><h1>" +
                        html_escape(title) + "</h1>" + body,
                    "text/html; charset=utf-8");
}

void install_auth_routes(httplib::Server& server, Sim& sim) {
    server.Post("/auth/magic", with_faults(sim, "/auth/magic", [&sim](const auto& req, auto& res) {
                    auto jwt = sim.auth.exchange(field_text(json_body(req), "token"));
                    if (!jwt) return reply_error(res, 400, "token não é um magic link");
                    reply_json(res, 200, Json{{"jwt", *jwt}});
                }));
    server.Post("/api/claim", with_faults(sim, "/api/claim", [&sim](const auto& req, auto& res) {
                    auto account = require_account(sim, req, res);
                    if (!account) return;
                    std::string device = field_text(json_body(req), "device_id");
                    // The body's device_id wins over the X-Device-Id header.
                    if (device.empty()) device = req.get_header_value("X-Device-Id");
                    if (device.empty()) return reply_error(res, 400, "device_id ausente");
                    if (sim.auth.claim(*account, device) == 409) {
                        return reply_error(res, 409, "credencial vinculada a outro dispositivo");
                    }
                    reply_json(res, 200, Json{{"ok", true}, {"device_id", device}});
                }));
    server.Get("/api/me", with_faults(sim, "/api/me", [&sim](const auto& req, auto& res) {
                   // Checked before the credential, so a valid bearer token still gets 401 while
                   // the header is present.
                   if (sim.hub.faults().me_401_with_device && req.has_header("X-Device-Id")) {
                       return reply_error(res, 401, "dispositivo não reconhecido");
                   }
                   auto account = require_account(sim, req, res);
                   if (account) reply_json(res, 200, sim.auth.me(*account));
               }));
}

void install_news_routes(httplib::Server& server, Sim& sim) {
    server.Get(
        "/api/news", with_faults(sim, "/api/news", [&sim](const auto& req, auto& res) {
            if (!require_account(sim, req, res)) return;
            // since takes precedence over limit and returns every later item, oldest first, with
            // no cap.
            if (req.has_param("since")) {
                auto since = parse_iso(req.get_param_value("since"));
                if (!since) return reply_error(res, 400, "since inválido");
                Json list = Json::array();
                for (auto& item : sim.hub.since(*since)) list.push_back(std::move(item));
                return reply_json(res, 200, list);
            }
            // A missing or unparseable limit gives 50. Values are clamped to 0..500, so limit=9999
            // returns 500 items and limit=-3 returns an empty list.
            auto limit = parse_whole_number(req.has_param("limit") ? req.get_param_value("limit") : "50");
            Json list = Json::array();
            for (auto& item : sim.hub.latest(static_cast<size_t>(std::clamp<long long>(limit.value_or(50), 0, 500)))) {
                list.push_back(std::move(item));
            }
            reply_json(res, 200, list);
        }));
    // (.+) also matches slashes, so everything after /api/news/ is looked up as one hash.
    server.Get(R"(/api/news/(.+))", with_faults(sim, "/api/news/{hash}", [&sim](const auto& req, auto& res) {
                   if (!require_account(sim, req, res)) return;
                   auto item = sim.hub.find(req.matches[1]);
                   if (!item) return reply_error(res, 404, "notícia não encontrada");
                   reply_json(res, 200, *item);
               }));
    server.Post("/api/telemetry", with_faults(sim, "/api/telemetry", [&sim](const auto& req, auto& res) {
                    if (require_account(sim, req, res)) reply_json(res, 200, Json{{"ok", true}});
                }));
    server.Get("/api/search", with_faults(sim, "/api/search", [&sim](const auto& req, auto& res) {
                   if (!require_account(sim, req, res)) return;
                   auto limit = parse_whole_number(req.has_param("limit") ? req.get_param_value("limit") : "200");
                   // For example, limit=0 becomes 1 and limit=5000 becomes 1000. The fault switch
                   // replaces any limit with 1000.
                   int capped = static_cast<int>(std::clamp<long long>(limit.value_or(200), 1, 1000));
                   if (sim.hub.faults().search_past_limit) capped = 1000;
                   // Searches whole history items. A missing q parameter arrives as an empty
                   // string.
                   reply_json(res, 200, search(sim.hub.history(), req.get_param_value("q"), capped, Clock::now()));
               }));
}

void install_public_routes(httplib::Server& server, Sim& sim) {
    server.Get("/api/version", with_faults(sim, "/api/version", [&sim](const auto&, auto& res) {
                   reply_json(res, 200, version_announcement(sim.options.latest, sim.base_url));
               }));
    server.Get("/api/holidays", with_faults(sim, "/api/holidays", [&sim](const auto&, auto& res) {
                   reply_json(res, 200, holidays(Clock::now(), sim.options.holiday_in));
               }));
    server.Get("/api/tags",
               with_faults(sim, "/api/tags", [](const auto&, auto& res) { reply_json(res, 200, taxonomy()); }));
    server.Get("/api/update/version", with_faults(sim, "/api/update/version", [&sim](const auto& req, auto& res) {
                   if (!require_account(sim, req, res)) return;
                   if (sim.options.update_file.empty()) return reply_error(res, 404, "nenhuma versão publicada");
                   Json descriptor{
                       {"sha256", sim.update_sha}, {"version", sim.options.latest}, {"size", sim.update_bytes.size()}};
                   const Json overrides = sim.hub.faults().update_descriptor;
                   // Each override replaces or adds a key, and a null value removes it. For
                   // example, {"sha256": null} serves a descriptor without a hash.
                   for (const auto& [key, value] : overrides.items()) {
                       if (value.is_null())
                           descriptor.erase(key);
                       else
                           descriptor[key] = value;
                   }
                   reply_json(res, 200, descriptor);
               }));
    server.Get("/api/update/download/exe",
               with_faults(sim, "/api/update/download/exe", [&sim](const auto& req, auto& res) {
                   if (!require_account(sim, req, res)) return;
                   if (sim.options.update_file.empty()) return reply_error(res, 404, "nenhuma versão publicada");
                   res.set_content(sim.update_bytes, "application/octet-stream");
               }));
    // The share page, /download, /login and / bypass with_faults, so they are never logged,
    // delayed or faulted and need no credential.
    server.Get(R"(/s/([^/]+))", [&sim](const httplib::Request& req, httplib::Response& res) {
        auto item = sim.hub.find(req.matches[1]);
        if (!item) {
            res.status = 404;
            return page(res, "Notícia não encontrada", "");
        }
        page(res, field_text(*item, "manchete"),
             "<p>" + html_escape(field_text(*item, "resumo")) + "</p><p>" + html_escape(field_text(*item, "fonte")) +
                 "</p>");
    });
    server.Get("/download", [&sim](const httplib::Request&, httplib::Response& res) {
        page(res, "OstrelMonitor " + sim.options.latest, "<p>Versão publicada pelo relay de desenvolvimento.</p>");
    });
    server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
        page(res, "OstrelMonitor", "<p>Copie este endereço e cole-o no OstrelMonitor para entrar.</p>");
    });
    server.Get("/", [&sim](const httplib::Request&, httplib::Response& res) {
        res.set_content("ostrel-relay-sim " + sim.base_url + "\n", "text/plain; charset=utf-8");
    });
}

}  // namespace

void install_api_routes(httplib::Server& server, Sim& sim) {
    install_auth_routes(server, sim);
    install_news_routes(server, sim);
    install_public_routes(server, sim);
}

}  // namespace ostrel::sim
