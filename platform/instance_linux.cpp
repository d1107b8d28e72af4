// Instance control on Linux. The single-instance lock is flock on a file in
// the user's private session directory: taken atomically, and given up by
// the kernel when the process ends in any way. The running manager listens
// on a local socket beside it, and a second start hands it the show message
// there, talking only to a peer of the same user.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "corvan_wire.h"
#include "instance.h"
#include "instance_linux.h"

namespace corvan {

namespace linux_instance {

namespace {

constexpr size_t kMaxFileName = 64;

// A directory owned by us that no other user can enter or change.
bool IsPrivateDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

std::string FallbackDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const std::string dir = base + "/corvan-" + std::to_string(::geteuid());
    ::mkdir(dir.c_str(), 0700);  // an existing one is checked below
    return dir;
}

}  // namespace

std::string SessionDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateDirectory(runtime)) return runtime;
    const std::string fallback = FallbackDirectory();
    return IsPrivateDirectory(fallback) ? fallback : std::string();
}

std::string SafeFileName(std::string_view text) {
    std::string name(text.substr(0, kMaxFileName));
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) c = '_';
    }
    if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
    return name;
}

std::string SessionFile(std::string_view name, std::string_view suffix) {
    const std::string dir = SessionDirectory();
    if (dir.empty()) return {};
    std::string base(name);
    if (const char* session = std::getenv("XDG_SESSION_ID"); session && *session) base += std::string("-") + session;
    return dir + "/" + SafeFileName(base) + std::string(suffix);
}

}  // namespace linux_instance

namespace {

using linux_instance::SessionFile;

constexpr const char* kLockSuffix = ".lock";
constexpr const char* kSocketSuffix = ".sock";
constexpr int kListenBacklog = 4;
constexpr int kRequestWaitMs = 1000;  // for the sender's bytes, once connected
constexpr size_t kRequestSize = 12;   // message, first and second parameter, uint32 each
constexpr uint8_t kHandled = 1;

std::mutex g_instanceMutex;
std::vector<int> g_instanceLocks;  // the descriptors that hold single-instance locks
std::atomic<TaskbarProbe> g_taskbarProbe{nullptr};

// --- Local sockets ------------------------------------------------------------------

bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

void SetTimeouts(int fd, int waitMs) {
    const timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SendAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::recv(fd, bytes, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// --- Single instance -------------------------------------------------------------------

bool CreateSingleInstanceMutex(const char* name) {
    // Without a private place for the lock nothing proves that another
    // manager runs; starting is better than never starting.
    const std::string path = SessionFile(name ? name : "", kLockSuffix);
    if (path.empty()) return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    std::lock_guard guard(g_instanceMutex);
    g_instanceLocks.push_back(fd);
    return true;
}

void CloseSingleInstanceMutex() {
    std::lock_guard guard(g_instanceMutex);
    for (int fd : g_instanceLocks) ::close(fd);
    g_instanceLocks.clear();
}

// --- Activation --------------------------------------------------------------------------

void ActivateRunningInstance(const char* title, int waitMs) {
    sockaddr_un address{};
    if (!SocketAddress(SessionFile(title ? title : "", kSocketSuffix), address)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    SetTimeouts(fd, std::max(waitMs, 1));
    uint8_t request[kRequestSize] = {};
    wire::putU32(request, kShowManagerMessage);
    uint8_t handled = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsThisUser(fd) &&
        SendAll(fd, request, sizeof request))
        ReceiveAll(fd, &handled, 1);  // returns once the manager has handled it, or on time-out
    ::close(fd);
}

struct ActivationListener::Impl {
    Handler handler;
    std::string path;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    ino_t boundInode = 0;
    std::thread thread;

    bool start(const std::string& socketPath);
    void run();
    void serve(int fd);
    ~Impl();
};

bool ActivationListener::Impl::start(const std::string& socketPath) {
    sockaddr_un address{};
    if (!SocketAddress(socketPath, address)) return false;
    path = socketPath;
    // A socket left by a manager that was killed is in the way; nothing else is removed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (::lstat(path.c_str(), &st) == 0) boundInode = st.st_ino;
    if (::listen(listenFd, kListenBacklog) != 0 || ::pipe2(stopPipe, O_CLOEXEC) != 0) return false;
    thread = std::thread([this] { run(); });
    return true;
}

void ActivationListener::Impl::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void ActivationListener::Impl::serve(int fd) {
    SetTimeouts(fd, kRequestWaitMs);
    uint8_t request[kRequestSize];
    if (!PeerIsThisUser(fd) || !ReceiveAll(fd, request, sizeof request)) return;
    const uint32_t message = wire::getU32(request);
    if (message != kShowManagerMessage || wire::getU32(request + 4) != 0 || wire::getU32(request + 8) != 0) return;
    handler(message);
    SendAll(fd, &kHandled, 1);
}

ActivationListener::Impl::~Impl() {
    if (thread.joinable()) {
        const uint8_t stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &stop, 1);
        thread.join();
    }
    for (int fd : {listenFd, stopPipe[0], stopPipe[1]})
        if (fd >= 0) ::close(fd);
    // Only our own socket goes: another manager may have taken the name since.
    struct stat st {};
    if (boundInode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == boundInode) ::unlink(path.c_str());
}

ActivationListener::ActivationListener(const char* title, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    if (!impl_->handler || !impl_->start(SessionFile(title ? title : "", kSocketSuffix))) impl_.reset();
}

ActivationListener::~ActivationListener() = default;

bool ActivationListener::listening() const { return impl_ != nullptr; }

// --- Taskbar ------------------------------------------------------------------------------

bool IsShowManagerMessage(const void*) { return false; }

void SetTaskbarProbe(TaskbarProbe probe) { g_taskbarProbe.store(probe); }

bool IsTaskbarPresent() {
    const TaskbarProbe probe = g_taskbarProbe.load();
    return probe && probe();
}

void PrepareDesktopSession() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return;
    struct stat st {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string bus = std::string(runtime ? runtime : "") + "/bus";
    if (runtime && *runtime && ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    // Without an address the bus library would launch a bus of its own
    // ("autolaunch:"); an address of no known kind just fails to connect.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace corvan
