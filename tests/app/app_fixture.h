#pragma once
// A real App on an offscreen window, with its own data directory and fast timers.
#include <memory>
#include <string>

#include "app/app.h"
#include "support/test_support.h"

namespace ostrel::testing {

struct AppFixture {
    // Starts an App whose config.json holds `config_json` (no file when empty).
    explicit AppFixture(const std::string& config_json = {}, AppTiming timing = {20, 1000});
    ~AppFixture();

    std::string config_text() const;
    Json config() const;

    TempDir dir;
    std::unique_ptr<App> app;
};

// Clicks a widget's centre with the left button.
void click(class QWidget* widget);

}  // namespace ostrel::testing
