#pragma once
// config.json in a temporary directory, the store over it and a root window to build the
// part under test in (not shown: each test shows it when its part needs that).
#include <QWidget>
#include <memory>

#include "storage/config.h"
#include "support/test_support.h"

namespace ostrel::testing {

struct ConfigRig {
    // `config` is written to config.json first (nothing when null).
    explicit ConfigRig(const Json& config = nullptr);
    // A new run: the store read again from the same file and a new root window. What was
    // built over the old ones goes first.
    void reopen();
    // config.json as it is on disk.
    Json config() const;

    TempDir dir;
    std::shared_ptr<config::Store> conf;
    std::unique_ptr<QWidget> root;
};

}  // namespace ostrel::testing
