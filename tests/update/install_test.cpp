// The install step, the hand-over and the clean-up of the self-update, on real files
// and processes; the kill loop runs the install copy in update_helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "support/log_capture.h"
#include "update/child.h"
#include "update/install.h"

namespace ostrel::install {
namespace {

using namespace std::chrono_literals;
using namespace ostrel::testing;
namespace fs = std::filesystem;

// A random suffix keeps lock names apart between tests and parallel runs, so no real client's lock
// is ever met.
std::string service_name() { return "test-" + std::to_string(std::random_device{}()); }

// A clock that only the sleeps move.
struct FakeTime {
    // Starts at the clock's zero point and moves only in sleep, so a 45 s wait with 300 ms steps
    // ends after exactly 150 sleeps with no real time passing.
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> sleeps;
    // Supplies the limit, a 300 ms step, this clock and a sleep that records each duration and
    // advances the clock.
    Waiting waiting(std::chrono::milliseconds max_wait) {
        return {max_wait, 300ms, [this] { return now; },
                [this](std::chrono::milliseconds d) {
                    sleeps.push_back(d);
                    now += d;
                }};
    }
};

class SelfInstallTest : public ::testing::Test {
  protected:
    // The new build gets mode 0750 and a write time 72 hours back, so the copy test can tell that
    // the bits and times were carried over rather than freshly set.
    SelfInstallTest() {
        write_file(target, "old build");
        write_file(running, "new build");
        fs::permissions(running, fs::perms(0750), fs::perm_options::replace);
        fs::last_write_time(running, fs::last_write_time(running) - 72h);
    }
    // Removes the lock file that the install's lock wait may leave under this test's service name.
    ~SelfInstallTest() override { fs::remove(singleton::lock_file_path(service)); }

    LogCapture log;
    TempDir dir;
    const std::string target = dir.file("OstrelMonitor");
    const std::string running = dir.file("OstrelMonitor_new");
    const std::string service = service_name();
};

TEST(ConsentText, FourLinesInPortuguese) {
    EXPECT_EQ(CONSENT_TITLE, "Atualização disponível");
    EXPECT_EQ(consent_text("2.1.14", "2.2.0"),
              "Versão atual: 2.1.14\nNova versão:   2.2.0\n\nDeseja baixar e instalar a atualização agora?");
    EXPECT_EQ(consent_text("2.1.14", ""),
              "Versão atual: 2.1.14\nNova versão:   ?\n\nDeseja baixar e instalar a atualização agora?");
}

// With no other holder of the lock, the install happens at once, with no sleep and no temporary
// file left behind.
TEST_F(SelfInstallTest, CopiesItselfOverTheNormalNameWithBitsAndTimes) {
    FakeTime time;
    EXPECT_TRUE(finish_self_install(running, service, time.waiting(45s)));
    EXPECT_EQ(read_file(target), "new build");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
    EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(running));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_TRUE(log.has("| INFO    | ostrel.client.update | " + target +
                        " atualizado com sucesso (rodando a partir de " + running + ")."))
        << log.text();
}

// The helper holds the service lock like a running old client, so each of the 150 polls finds it
// still taken.
TEST_F(SelfInstallTest, GivesUpWhenTheOldProcessKeepsTheLock) {
    Child old({UPDATE_HELPER_PATH, "hold", service});
    ASSERT_EQ(old.read_line(), "held");
    FakeTime time;
    EXPECT_FALSE(finish_self_install(running, service, time.waiting(45s)));
    EXPECT_EQ(time.sleeps.size(), 150u);  // 45 s of 0.3 s polls
    EXPECT_EQ(time.sleeps.front(), 300ms);
    EXPECT_EQ(read_file(target), "old build");
    EXPECT_TRUE(
        log.has("| WARNING | ostrel.client.update | instância antiga ainda travada após 45s — seguindo sem "
                "instalar (tenta de novo na próxima abertura)."))
        << log.text();
}

TEST_F(SelfInstallTest, InstallsOnceTheOldProcessEnds) {
    Child old({UPDATE_HELPER_PATH, "hold", service});
    ASSERT_EQ(old.read_line(), "held");
    FakeTime time;
    Waiting waiting = time.waiting(45s);
    waiting.sleep = [&](std::chrono::milliseconds d) {
        // The holder is killed during the fourth sleep, so the check after it finds the lock free;
        // that gives exactly 4 sleeps and then the install.
        if (time.sleeps.size() == 3) old.kill();
        time.sleeps.push_back(d);
        time.now += d;
    };
    EXPECT_TRUE(finish_self_install(running, service, waiting));
    EXPECT_EQ(time.sleeps.size(), 4u);
    EXPECT_EQ(read_file(target), "new build");
}

TEST_F(SelfInstallTest, ARefusedCopyIsLoggedAndLeavesTheTarget) {
    fs::remove(target);
    // A directory in the target's place makes the final rename fail; the test checks that the
    // temporary copy is still removed.
    fs::create_directories(fs::path(target) / "busy");  // a rename cannot replace it
    FakeTime time;
    EXPECT_FALSE(finish_self_install(running, service, time.waiting(45s)));
    EXPECT_TRUE(fs::is_directory(fs::path(target) / "busy"));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_TRUE(log.has("| WARNING | ostrel.client.update | falha ao instalar " + target + ": ")) << log.text();
    EXPECT_TRUE(log.has(" — seguindo rodando mesmo assim.")) << log.text();
}

TEST_F(SelfInstallTest, TheStartUpStepActsOnlyForANewBuild) {
    // The step waits on the client's own lock name: a lock directory of this test's own,
    // so that a client another test runs at the same time is not the "old instance".
    ScopedEnv env;
    env.set("TMPDIR", dir.path());
    env.set("XDG_RUNTIME_DIR", dir.path());  // where the lock goes when it is set
    FakeTime time;
    // The normal name is not a _new build, so this call must leave the target untouched; the _new
    // path below triggers the install.
    maybe_finish_self_update(target, time.waiting(45s));
    EXPECT_EQ(read_file(target), "old build");
    EXPECT_FALSE(log.has("instância _new"));
    maybe_finish_self_update(running, time.waiting(45s));
    EXPECT_EQ(read_file(target), "new build");
    EXPECT_TRUE(
        log.has("| INFO    | ostrel.client | instância _new detectada — aguardando lock antigo p/ "
                "auto-instalação"));
    EXPECT_TRUE(log.has("| INFO    | ostrel.client | auto-update: copiado p/ o caminho original com sucesso"));
}

TEST_F(SelfInstallTest, CleanupDeletesTheLeftoverDownloadOnly) {
    cleanup_leftover_new(running);  // "OstrelMonitor_new_new" does not exist
    EXPECT_FALSE(log.has("limpando"));
    const std::string cut_short = running + ".tmp";  // a download killed before its rename
    write_file(cut_short, "part of a build");
    // Starting from the normal name, cleanup removes its _new path and that path plus ".tmp", and
    // keeps the target itself.
    cleanup_leftover_new(target);
    EXPECT_FALSE(fs::exists(running));
    EXPECT_FALSE(fs::exists(cut_short));
    EXPECT_TRUE(fs::exists(target));
    for (const std::string& leftover : {running, cut_short}) {
        EXPECT_TRUE(
            log.has("| INFO    | ostrel.client.update | limpando " + leftover + " (sobra de atualização anterior)."));
    }
}

// The new build starts in a session of its own, with the standard streams alone: a
// descriptor of this process without close-on-exec (a library's socket) stays here.
TEST_F(SelfInstallTest, HandOverStartsTheNewBuildInItsOwnSessionWithNoOtherDescriptor) {
    constexpr int LEAKY = 200;
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(opened, LEAKY), LEAKY);  // dup2 leaves close-on-exec off
    ::close(opened);
    const std::string out = dir.file("started");
    // The script records whether descriptor LEAKY is open in its /proc entry, then writes its own
    // stat line to a .part file and moves it into place, so the wait below never reads half a
    // line.
    write_file(running, "#!/bin/sh\nif [ -e /proc/$$/fd/" + std::to_string(LEAKY) +
                            " ]; then echo inherited; else echo closed; fi > " + out +
                            ".fd\nread -r stat < /proc/$$/stat\necho \"$stat\" > " + out + ".part\nmv " + out +
                            ".part " + out + "\n");
    fs::permissions(running, fs::perms(0755), fs::perm_options::replace);
    EXPECT_TRUE(apply_update(target, running));
    ::close(LEAKY);
    ASSERT_TRUE(wait_until([&] { return fs::exists(out); }, 30s));
    std::istringstream stat(read_file(out));
    std::string pid, name, state, parent, group, session;
    // The first six fields of /proc/<pid>/stat are pid, command, state, parent, process group and
    // session; a session id equal to the pid means a session leader.
    stat >> pid >> name >> state >> parent >> group >> session;
    EXPECT_EQ(session, pid);  // a session leader: no terminal, no group of ours
    EXPECT_EQ(read_file(out + ".fd"), "closed\n");
    EXPECT_TRUE(log.has("| WARNING | ostrel.client.update | auto-atualização: " + running +
                        " disparado — encerrando p/ soltar o lock"));
}

TEST_F(SelfInstallTest, ABuildThatCannotStartIsDroppedAndTheClientKeepsRunning) {
    write_file(running, std::string(64, '\x7f'));  // executable bits, but no program
    fs::permissions(running, fs::perms(0755), fs::perm_options::replace);
    EXPECT_FALSE(apply_update(target, running));
    EXPECT_FALSE(fs::exists(running));
    EXPECT_TRUE(log.has("| ERROR   | ostrel.client.update | auto-atualização: não foi possível iniciar " + running));
    // An empty path to the new build also returns false.
    EXPECT_FALSE(apply_update(target, ""));
}

// A kill at any moment of the install copy leaves the normal name as the old build or
// as the new one, byte for byte. One whole install, timed, spreads the kills over it.
TEST(SelfInstallKill, TheNormalNameIsAlwaysAWholeBuild) {
    constexpr int ROUNDS = 20;
    // Two 8 MiB builds, 8 << 20 bytes each, filled with different letters, so any mix of the two
    // fails the comparison.
    const std::string old_build(8 << 20, 'o');
    std::string new_build(8 << 20, 'n');
    new_build[12345] = 'x';
    TempDir dir;
    const std::string target = dir.file("OstrelMonitor");
    const std::string running = dir.file("OstrelMonitor_new");
    write_file(running, new_build);
    auto start_install = [&] {
        write_file(target, old_build);
        return std::make_unique<Child>(
            std::vector<std::string>{UPDATE_HELPER_PATH, "install", running, service_name()});
    };

    // One uninterrupted install is timed first; the kills then land at random delays from 0 to 1.2
    // times that duration, so some land after the install has finished.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(start_install()->wait_exit(60s), 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(read_file(target), new_build);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    int old_seen = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto install = start_install();
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, whole.count() * 6 / 5)(random)));
        install->kill();
        const std::string seen = read_file(target);
        // The file must equal one whole build exactly; the size in the message shows how much of a
        // partial file was found.
        ASSERT_TRUE(seen == old_build || seen == new_build) << "partial build of " << seen.size() << " bytes";
        old_seen += seen == old_build ? 1 : 0;
    }
    // The count shows how many kills fell before the rename; the rest of the rounds found the new
    // build.
    std::printf("killed before the rename in %d of %d rounds\n", old_seen, ROUNDS);
}

}  // namespace
}  // namespace ostrel::install
