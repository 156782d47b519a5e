/*
 * Writes config.json in a scratch directory, opens a config store over it and makes a root widget.
 */
#include "support/qt/config_rig.h"

namespace ostrel::testing {

ConfigRig::ConfigRig(const Json& config) {
    if (!config.is_null()) write_file(dir.file("config.json"), config.dump());
    reopen();
}

void ConfigRig::reopen() {
    // The old root widget goes before the store is replaced.
    root.reset();
    conf = std::make_shared<config::Store>(dir.file("config.json"));
    root = std::make_unique<QWidget>();
}

Json ConfigRig::config() const { return Json::parse(read_file(dir.file("config.json"))); }

}  // namespace ostrel::testing
