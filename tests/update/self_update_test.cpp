/*
 * Checks the _new naming rules on Windows and POSIX paths through one parameter table. For each
 * executable path, a case gives the path of its update copy, whether the path is itself such a
 * copy, and the normal name it belongs to.
 */
#include "update/self_update.h"

#include <gtest/gtest.h>

namespace ostrel::self_update {
namespace {

// One row: the executable path, its expected _new path, whether it counts as a _new build, and the
// original name it maps back to.
struct NamingCase {
    std::string exe;
    std::string new_path;
    bool is_new;
    std::string original;
};

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTest, FollowsTheStem) {
    const auto& c = GetParam();
    EXPECT_EQ(new_exe_path(c.exe), c.new_path) << c.exe;
    EXPECT_EQ(is_new_instance(c.exe), c.is_new) << c.exe;
    EXPECT_EQ(original_exe_path(c.exe), c.original) << c.exe;
}

// "_new" goes before the last extension of the file name only; dots in directory names are
// ignored. A leading-dot name or a trailing dot counts as no extension. Matching is
// case-sensitive, so "_NEW" is not a copy. An empty path, or a path ending in "/", yields an empty
// new path. The cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Paths, NamingTest,
    ::testing::Values(NamingCase{"C:\\Apps\\OstrelMonitor.exe", "C:\\Apps\\OstrelMonitor_new.exe", false,
                                 "C:\\Apps\\OstrelMonitor.exe"},
                      NamingCase{"C:\\Apps\\OstrelMonitor_new.exe", "C:\\Apps\\OstrelMonitor_new_new.exe", true,
                                 "C:\\Apps\\OstrelMonitor.exe"},
                      NamingCase{"/opt/ostrel/ostrel", "/opt/ostrel/ostrel_new", false, "/opt/ostrel/ostrel"},
                      NamingCase{"ostrel", "ostrel_new", false, "ostrel"},
                      NamingCase{"ostrel_new", "ostrel_new_new", true, "ostrel"},
                      NamingCase{"OstrelMonitor_NEW.exe", "OstrelMonitor_NEW_new.exe", false, "OstrelMonitor_NEW.exe"},
                      NamingCase{"/opt/v1.2/ostrel", "/opt/v1.2/ostrel_new", false, "/opt/v1.2/ostrel"},
                      NamingCase{"C:\\v1.2\\ostrel", "C:\\v1.2\\ostrel_new", false, "C:\\v1.2\\ostrel"},
                      NamingCase{"/opt/app.tar.gz", "/opt/app.tar_new.gz", false, "/opt/app.tar.gz"},
                      NamingCase{"/home/u/.ostrel", "/home/u/.ostrel_new", false, "/home/u/.ostrel"},
                      NamingCase{"/opt/ostrel.", "/opt/ostrel._new", false, "/opt/ostrel."},
                      NamingCase{"/opt/_new.exe", "/opt/_new_new.exe", true, "/opt/.exe"},
                      NamingCase{"", "", false, ""}, NamingCase{"/opt/", "", false, "/opt/"}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace ostrel::self_update
