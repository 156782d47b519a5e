#pragma once
// Points the diagnostic log at a scratch file for one test, with the feed logger open
// down to debug level so that every line of the relay client can be checked.
#include <string>

#include "storage/applog.h"
#include "support/test_support.h"

namespace ostrel::testing {

class LogCapture {
  public:
    LogCapture() {
        applog::setup_with(dir_.file("ostrel.log"), false);
        applog::get("ostrel.client.feed")->set_level(spdlog::level::debug);
    }
    std::string text() const {
        applog::flush();
        return read_file(dir_.file("ostrel.log"));
    }
    bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

  private:
    TempDir dir_;
};

}  // namespace ostrel::testing
