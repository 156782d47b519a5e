#pragma once
// Helpers shared by the simulator's route files.
#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

#include "sim.h"

namespace ostrel::sim {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

void reply_json(httplib::Response& res, int status, const Json& body);
void reply_error(httplib::Response& res, int status, const std::string& message);
// Logs the request, then applies the delay, forced status and malformed-reply
// switches before `handler`.
Handler with_faults(Sim& sim, std::string route, Handler handler);
// The account of the request's bearer credential, or nullopt after a 401 reply.
std::optional<std::string> require_account(Sim& sim, const httplib::Request& req, httplib::Response& res);

}  // namespace ostrel::sim
