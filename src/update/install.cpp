/*
 * Carries out the local steps of a self-update, logging every failure and returning false rather
 * than throwing. apply_update starts a downloaded build detached so the caller can exit. A build
 * running under a "_new" name calls maybe_finish_self_update at start-up. That call polls the
 * single-instance lock through wait_for_lock until the old process is gone, then copies the
 * running file over the original name with file_swap::replace. cleanup_leftover_new deletes the
 * "_new" file beside an executable and its temporary file.
 */
#include "update/install.h"

#include <exception>
#include <filesystem>

#include "platform/platform.h"
#include "storage/applog.h"
#include "update/file_swap.h"
#include "update/self_update.h"

namespace fs = std::filesystem;
using ostrel::platform::fs_path;

namespace ostrel::install {

namespace {

constexpr const char* LOGGER = "ostrel.client.update";
constexpr const char* START_UP_LOGGER = "ostrel.client";

// Tries the lock until it is free or the wait runs out.
bool wait_for_lock(std::string_view service, const Waiting& waiting) {
    // The deadline comes from waiting.now, so a test clock controls it. With 45 s and a 300 ms
    // poll there are about 150 tries.
    const auto deadline = waiting.now() + waiting.max_wait;
    for (;;) {
        try {
            // Taking the lock and releasing it at once shows that no other process holds it. Any
            // exception, AlreadyRunning or another, counts as still held and is retried.
            singleton::SingleInstance(service).acquire().release();
            return true;
        } catch (...) {
            // The deadline is checked only after a failed try, so even a max_wait of zero makes
            // one attempt.
            if (waiting.now() >= deadline) return false;
            waiting.sleep(waiting.poll);
        }
    }
}

std::string error_text(std::exception_ptr error) {
    try {
        // Rethrowing recovers the message held by an exception_ptr; an exception not derived from
        // std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

}  // namespace

std::string consent_text(std::string_view current_version, std::string_view remote_version) {
    std::string text = "Versão atual: ";
    text.append(current_version).append("\nNova versão:   ");
    // An empty remote version is shown as "?".
    text.append(remote_version.empty() ? std::string_view("?") : remote_version);
    text.append("\n\nDeseja baixar e instalar a atualização agora?");
    return text;
}

bool finish_self_install(const std::string& exe_path, std::string_view service, const Waiting& waiting) {
    const auto log = applog::get(LOGGER);
    const std::string target = self_update::original_exe_path(exe_path);
    if (!wait_for_lock(service, waiting)) {
        const double seconds = std::chrono::duration<double>(waiting.max_wait).count();
        log->warn(
            "instância antiga ainda travada após {:.0f}s — seguindo sem instalar (tenta de novo na "
            "próxima abertura).",
            seconds);
        return false;
    }
    try {
        const std::optional<std::string> bytes = file_swap::read_all(exe_path);
        // A running file that read_all reports as missing is turned into a system_error, so the
        // catch below logs it like any other failure.
        if (!bytes) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), exe_path);
        // The permission bits of the running file are used, and its path is passed as times_from,
        // so the installed copy keeps the download's mode and times.
        file_swap::replace(target, *bytes, fs::status(fs_path(exe_path)).permissions(), exe_path);
    } catch (...) {
        log->warn("falha ao instalar {}: {} — seguindo rodando mesmo assim.", target,
                  error_text(std::current_exception()));
        return false;
    }
    log->info("{} atualizado com sucesso (rodando a partir de {}).", target, exe_path);
    return true;
}

void maybe_finish_self_update(const std::string& exe_path, Waiting waiting) {
    // A run under the normal name returns here, so the lock wait happens only in a "_new" build.
    if (!self_update::is_new_instance(exe_path)) return;
    const auto log = applog::get(START_UP_LOGGER);
    log->info("instância _new detectada — aguardando lock antigo p/ auto-instalação");
    if (finish_self_install(exe_path, singleton::DEFAULT_NAME, waiting)) {
        log->info("auto-update: copiado p/ o caminho original com sucesso");
    } else {
        log->warn("auto-update: instalação falhou — seguindo rodando _new");
    }
}

void cleanup_leftover_new(const std::string& exe_path) {
    const std::string download = self_update::new_exe_path(exe_path);
    // new_exe_path gives "" when the path names no file, and there is then nothing to delete.
    if (download.empty()) return;
    // The download itself, and the temporary file of one that was cut short.
    for (const std::string& leftover : {download, file_swap::temp_path(download)}) {
        std::error_code ec;
        if (!fs::exists(fs_path(leftover), ec)) continue;
        applog::get(LOGGER)->info("limpando {} (sobra de atualização anterior).", leftover);
        // The error is left in ec and ignored, so a file that cannot be deleted stays until a
        // later start.
        fs::remove(fs_path(leftover), ec);
    }
}

bool apply_update(const std::string& exe_path, const std::string& new_path) {
    if (exe_path.empty() || new_path.empty()) return false;
    const auto log = applog::get(LOGGER);
    try {
        platform::start_detached(new_path);
    } catch (...) {
        log->error("auto-atualização: não foi possível iniciar {}: {} — seguindo com a versão atual", new_path,
                   error_text(std::current_exception()));
        std::error_code ignored;
        // If the new build will not start it is deleted, so no unusable "_new" file stays beside
        // the executable.
        fs::remove(fs_path(new_path), ignored);
        return false;
    }
    log->warn("auto-atualização: {} disparado — encerrando p/ soltar o lock", new_path);
    // true tells the caller to exit now; only then can the new process's wait_for_lock succeed.
    return true;
}

}  // namespace ostrel::install
