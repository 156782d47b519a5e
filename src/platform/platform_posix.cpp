// The POSIX side of the platform layer.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

// The process's environment, handed to posix_spawn so the started program inherits the same
// variables.
extern char** environ;

namespace fs = std::filesystem;

namespace ostrel::platform {

namespace {

// The default argument reads errno at each call, so a caller that passes no error reports the
// errno left by its own failing system call. The generic category fits because errno values are
// POSIX error numbers.
[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// An unset variable and one set to an empty string both give an empty string, and callers treat
// them alike.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// An open descriptor, closed when it goes out of scope.
class Fd {
  public:
    // Takes ownership of `fd`. A negative value, such as a failed open's -1, is held but never
    // closed.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands ownership back to the caller and leaves -1 behind, so the destructor closes nothing.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// write may accept fewer bytes than asked, so this loops until every byte is out. EINTR is
// retried. A write that returns zero is reported as EIO, which keeps the loop from spinning
// forever. `path` only names the file in the error message.
void write_all(int fd, std::string_view bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write " + path, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
}

// After a rename, the directory entry reaches the disk only when the directory itself is synced. A
// bare name such as "a.txt" has an empty parent, so "." is used. If the directory cannot be
// opened, nothing happens.
void sync_directory_of(const std::string& path) {
    fs::path dir = fs::path(path).parent_path();
    if (dir.empty()) dir = ".";
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());  // best effort: some file systems refuse it
}

}  // namespace

// The lock file's descriptor, owned by the FileLock and closed in its destructor.
struct FileLock::Handle {
    int fd = -1;
};

// /proc/self/exe links to the running executable. Where it cannot be read, the result is the
// current working directory, not the executable.
std::string executable_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : self.string();
}

// Computed once, on the first call, by a thread-safe static initialiser. Any error in finding the
// directory gives "/tmp".
std::string temp_dir() {
    static const std::string dir = [] {
        std::error_code ec;
        fs::path path = fs::temp_directory_path(ec);  // $TMPDIR, $TMP, $TEMP, $TEMPDIR, /tmp
        return ec ? std::string("/tmp") : path.string();
    }();
    return dir;
}

// Creates the directory with mode 0700 or accepts one that already exists. lstat does not follow
// links, so a symlink standing in the directory's place fails the S_ISDIR test. The directory must
// belong to the effective user. Wider modes are then narrowed, for example an existing 0755
// directory is chmod-ed to 0700.
void make_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("mkdir " + path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) fail("lstat " + path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        fail("not a directory of this user: " + path, EPERM);
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) fail("chmod " + path);
}

// Uses XDG_DATA_HOME when it is non-empty, otherwise $HOME/.local/share. With HOME unset, the
// result is the relative path ".local/share".
std::string user_data_dir() {
    fs::path base = env("XDG_DATA_HOME");
    if (base.empty()) base = fs::path(env("HOME")) / ".local" / "share";
    return base.string();
}

// access tests with the real user id, not the effective one.
bool dir_writable(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

// Ends the process at once: no atexit handlers, no static destructors and no flushing of stdio
// buffers.
void exit_now(int status) { std::_Exit(status); }

std::FILE* open_stdio(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// POSIX system calls take the UTF-8 bytes as they are, so no conversion is needed.
std::string narrow_path(const std::string& path) { return path; }

void set_app_identity(const std::string&) {}

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// The lock file is created with mode 0600 if absent, and O_NOFOLLOW refuses a symlink as the last
// path component. The fstat checks run on the open descriptor, so they judge the very file that
// was opened: a regular file, owned by this user, with exactly one link. A hard link to some other
// file is therefore refused.
std::unique_ptr<FileLock> FileLock::try_lock(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("open " + path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("fstat " + path);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        fail("lock file is not a regular file of this user: " + path, EPERM);
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    // l_start and l_len of zero together cover the whole file.
    whole.l_len = 0;  // to the end of the file, however far it grows
    // F_SETLK does not wait. A lock already held elsewhere, like any other fcntl failure here,
    // gives nullptr instead of an exception.
    if (::fcntl(fd.get(), F_SETLK, &whole) != 0) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->fd = fd.release();
    return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

// Unlocks the whole file, since zero start and length cover it all, then closes the descriptor.
FileLock::~FileLock() {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(handle_->fd, F_SETLK, &whole);
    ::close(handle_->fd);
}

// Seeks to the start, writes, then truncates to the new length, so a shorter text leaves no tail
// of the old one. For example, old "12345\n" overwritten with "7\n" becomes exactly "7\n".
void FileLock::rewrite(std::string_view text) {
    if (::lseek(handle_->fd, 0, SEEK_SET) < 0) fail("lseek");
    write_all(handle_->fd, text, "lock file");
    if (::ftruncate(handle_->fd, static_cast<off_t>(text.size())) != 0) fail("ftruncate");
}

// Starts `path` with only argv[0] and the current environment. The child gets an empty signal mask
// and SIGPIPE reset to its default action. The child's pid is not kept and the child is not waited
// for.
void start_detached(const std::string& path) {
    posix_spawnattr_t attr;
    if (int error = posix_spawnattr_init(&attr); error != 0) fail("posix_spawnattr_init", error);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A session of its own: no controlling terminal, and no signal sent to this
    // process's group reaches it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Only the standard streams go along: a descriptor opened without close-on-exec (a
    // library's socket) would keep the old process's connections open in the new one.
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) fail("posix_spawn_file_actions_init", error);
    // Closes descriptors 3 and up in the child, so only stdin, stdout and stderr carry over.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno, so it is passed to fail
    // explicitly.
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) fail("posix_spawn " + path, error);
}

// Opens write-only and never follows a final symlink. `fresh` unlinks the old file and adds
// O_EXCL, so the open must create a new file. The 0600 given to open applies only on creation, so
// fchmod also forces it onto an existing file. On failure the result is -1, with errno kept across
// the close.
int open_private(const std::string& path, PrivateOpen how) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (how == PrivateOpen::append) flags |= O_APPEND;
    if (how == PrivateOpen::truncate) flags |= O_TRUNC;
    if (how == PrivateOpen::fresh) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
        flags |= O_EXCL;
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return fd;
    struct stat info {};
    // If fstat itself fails, the type check is skipped and fchmod decides.
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = EINVAL;  // a device or a pipe in the place of a file of the client
    } else if (::fchmod(fd, 0600) == 0) {
        return fd;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

// Writes `bytes` to a newly created 0600 file, syncs it, and closes it with a check, because close
// can report a write error that was deferred. release() stops Fd from closing the descriptor a
// second time.
void write_file_flushed(const std::string& path, std::string_view bytes) {
    Fd fd(open_private(path, PrivateOpen::fresh));
    if (fd.get() < 0) fail("open " + path);
    write_all(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) fail("fsync " + path);
    if (::close(fd.release()) != 0) fail("close " + path);
}

// rename replaces `to` in one step. The directory sync then makes the new entry durable.
void replace_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from + " -> " + to);
    sync_directory_of(to);
}

// Both stat and utimensat (flags 0) follow symlinks. Access and modification times are copied at
// nanosecond resolution.
void copy_file_times(const std::string& from, const std::string& to) {
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0) fail("stat " + from);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) fail("utimensat " + to);
}

// No system setting: on POSIX the proxy comes from the environment variables.
SystemProxy system_proxy() { return {}; }

}  // namespace ostrel::platform
