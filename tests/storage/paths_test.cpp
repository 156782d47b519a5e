// Where the client finds its resources and keeps its data, for each layout it can run
// from: a build tree or a portable copy (resources beside the executable) and an install
// prefix (<prefix>/bin with <prefix>/share/ostrelmonitor), under a scratch directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ostrel::paths {
namespace {

using testing::ScopedEnv;

struct Layout {
    const char* name;
    std::vector<const char*> dirs;  // created under the scratch root
    const char* exe;                // the executable, relative to the root
    const char* bundle;             // expected bundle_dir, relative to the root
    bool installed;
    const char* data;  // expected data_dir: relative to the root, or "<user>"
};

const Layout LAYOUTS[] = {
    {"build tree", {"build/src/sounds"}, "build/src/OstrelMonitor", "build/src", false, "build/src"},
    {"portable copy in a folder named bin",
     {"copy/bin/sounds"},
     "copy/bin/OstrelMonitor",
     "copy/bin",
     false,
     "copy/bin"},
    {"install prefix",
     {"usr/bin", "usr/share/ostrelmonitor/sounds"},
     "usr/bin/OstrelMonitor",
     "usr/share/ostrelmonitor",
     true,
     "<user>"},
    {"install prefix whose sounds are missing",
     {"opt/o/bin", "opt/o/share/ostrelmonitor"},
     "opt/o/bin/OstrelMonitor",
     "opt/o/bin",
     true,
     "<user>"},
    {"bin without share beside it", {"x/bin"}, "x/bin/OstrelMonitor", "x/bin", false, "x/bin"},
    {"share beside a folder not named bin",
     {"y/libexec", "y/share/ostrelmonitor/sounds"},
     "y/libexec/OstrelMonitor",
     "y/share/ostrelmonitor",
     false,
     "y/libexec"},
    {"no resources anywhere", {"z"}, "z/OstrelMonitor", "z", false, "z"},
};

TEST(Paths, EachLayoutFindsItsResourcesAndDataDirectory) {
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        testing::TempDir root;
        const fs::path user_base = root.path() / "xdg";
        ScopedEnv env;
        env.set("XDG_DATA_HOME", user_base.string());
        env.unset("OSTREL_DATA_DIR");
        for (const char* dir : layout.dirs) fs::create_directories(root.path() / dir);
        const std::string exe = (root.path() / layout.exe).string();

        EXPECT_EQ(fs::path(bundle_dir_of(exe)), root.path() / layout.bundle);
        EXPECT_EQ(installed_at(exe), layout.installed);
        const fs::path user = user_base / "OstrelMonitor";
        const fs::path data = data_dir_of(exe);
        if (std::string(layout.data) == "<user>") {
            EXPECT_EQ(data, user);
            EXPECT_TRUE(fs::is_directory(user)) << "the per-user directory is created";
            EXPECT_EQ(fs::status(user).permissions(), fs::perms::owner_all) << "and is its owner's alone";
        } else {
            EXPECT_EQ(data, root.path() / layout.data);
            EXPECT_FALSE(fs::exists(user)) << "nothing is created outside the executable's directory";
        }
    }
}

TEST(Paths, DataDirectoryOverrideWinsOverTheInstallPrefix) {
    testing::TempDir root;
    fs::create_directories(root.path() / "usr/bin");
    fs::create_directories(root.path() / "usr/share/ostrelmonitor/sounds");
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (root.path() / "xdg").string());
    env.set("OSTREL_DATA_DIR", (root.path() / "mine").string());
    EXPECT_EQ(fs::path(data_dir_of((root.path() / "usr/bin/OstrelMonitor").string())), root.path() / "mine");
    EXPECT_FALSE(fs::exists(root.path() / "xdg"));
}

TEST(Paths, PerUserDirectoryDefaultsToLocalShareOfHome) {
    testing::TempDir root;
    fs::create_directories(root.path() / "usr/bin");
    fs::create_directories(root.path() / "usr/share/ostrelmonitor/sounds");
    ScopedEnv env;
    env.unset("XDG_DATA_HOME");
    env.set("HOME", (root.path() / "home").string());
    env.unset("OSTREL_DATA_DIR");
    EXPECT_EQ(fs::path(data_dir_of((root.path() / "usr/bin/OstrelMonitor").string())),
              root.path() / "home/.local/share/OstrelMonitor");
}

TEST(Paths, TheRunningExecutableIsTheTestItself) {
    // The test binary sits in the build tree without resources: its own directory.
    const fs::path exe = executable_path();
    EXPECT_EQ(exe.filename(), "paths_test");
    EXPECT_EQ(fs::path(bundle_dir()), exe.parent_path());
    EXPECT_FALSE(installed());
}

}  // namespace
}  // namespace ostrel::paths
