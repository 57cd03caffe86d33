#include "platform/LogSink.h"

#include "platform/FileRights.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::mutex g_mutex;
std::function<void(std::string_view)> g_observer;
std::string g_path = "quillmont.log";  // as set
std::string g_file;                     // g_path made absolute when the file was opened
std::uint64_t g_bound = std::uint64_t(16) << 20;
int g_fd = -1;
bool g_stopped = false;  // the lines go to stderr only (until SetLogFile)

void WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return;
        p += w;
        n -= size_t(w);
    }
}

// The sink's own notes go to stderr only: the log's lock is held.
void Note(const std::string& text)
{
    const std::string line = text + "\n";
    WriteAll(2, line.data(), line.size());
}

// What is at a name that is not a regular file.
const char* Kind(mode_t mode)
{
    return S_ISLNK(mode) ? "a link" : S_ISDIR(mode) ? "a folder" : "not a regular file";
}

// Opens the log file: only a regular file at the name is taken, never what a
// link there leads to, and nothing that could block (a FIFO) or act on its
// opening (a device), nor a file that may not be written (see WriteRefusal). A
// new file made as root is its folder owner's. Returns the descriptor, or -1
// with the reason.
int OpenLogFile(const std::string& path, std::string& why)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = Kind(st.st_mode);
        return -1;
    }
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.c_str(), flags);  // made meanwhile
    }
    if (fd < 0) {
        why = errno == ELOOP ? "a link" : errno == ENXIO ? "not a regular file" : std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return -1;
    }
    if (made) {
        GiveToFolderOwner(fd, path);
    } else if (!(why = WriteRefusal(path, st.st_mode)).empty()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

// True when a line of n bytes would take the file past the bound (an empty
// file takes any line).
bool PastBound(int fd, size_t n)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_size > 0 && std::uint64_t(st.st_size) + n > g_bound;
}

// Why the older log "<name>.1" may not be replaced; empty when it may (absent,
// or a regular file that may be written).
std::string ReplaceRefusal(const std::string& older)
{
    struct stat st;
    if (::lstat(older.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : older + ": " + std::strerror(errno);
    const std::string why = S_ISREG(st.st_mode) ? WriteRefusal(older, st.st_mode) : Kind(st.st_mode);
    return why.empty() ? why : older + " is " + why;
}

// The turn of the file past the bound: it moves to "<name>.1" and a new file is
// opened at the name. Another instance writing the same log may turn it at the
// same time: the flock on the file, held until its descriptor is closed, makes
// the turns one after the other, and when the name no longer holds this file
// (the other turned it), the name is only opened again. Closes fd; returns the
// new descriptor, or -1 with the reason.
int Turn(int fd, std::string& why)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const std::string older = g_file + ".1";
    struct stat mine, atName;
    const bool stillMine = ::fstat(fd, &mine) == 0 && ::lstat(g_file.c_str(), &atName) == 0 &&
                           atName.st_dev == mine.st_dev && atName.st_ino == mine.st_ino;
    if (stillMine) {
        // a rename needs only the folder's permission: what may not be written is not moved
        why = WriteRefusal(g_file, mine.st_mode);
        if (why.empty())
            why = ReplaceRefusal(older);
        if (why.empty() && ::rename(g_file.c_str(), older.c_str()) != 0)
            why = std::string("not moved to ") + older + ": " + std::strerror(errno);
    }
    const int fresh = why.empty() ? OpenLogFile(g_file, why) : -1;
    ::close(fd);
    return fresh;
}

} // namespace

namespace {
thread_local std::vector<std::string>* t_held = nullptr;
} // namespace

LogHold::LogHold() { t_held = &m_lines; }

LogHold::~LogHold() { t_held = nullptr; }

void LogWrite(std::string_view line)
{
    if (t_held) {
        t_held->emplace_back(line);
        return;
    }
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    text.push_back('\n');

    std::lock_guard lock(g_mutex);
    if (g_observer)
        g_observer(line);
    if (g_fd < 0 && !g_stopped) {
        std::string why;
        g_file = g_path.starts_with('/') ? g_path : JoinPath(WorkingFolder(), g_path);
        g_fd = OpenLogFile(g_file, why);
        g_stopped = g_fd < 0;
        if (g_stopped)
            Note("log file " + g_file + " not used (" + why + "): the log goes to standard error only");
    }
    // at most two turns: this instance's, after another instance's
    for (int turns = 0; g_fd >= 0 && turns < 2 && PastBound(g_fd, text.size()); ++turns) {
        std::string why;
        g_fd = Turn(g_fd, why);
        g_stopped = g_fd < 0;
        if (g_stopped)
            Note("log file " + g_file + " not turned at its bound of " + std::to_string(g_bound) + " bytes (" + why +
                 "): the log goes on on standard error only");
    }
    WriteAll(2, text.data(), text.size());
    if (g_fd >= 0)
        WriteAll(g_fd, text.data(), text.size());
}

void SetLogObserver(std::function<void(std::string_view)> observer)
{
    std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
}

std::uint64_t SetLogBound(std::uint64_t bytes)
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_bound, bytes);
}

void SetLogFile(const std::string& path)
{
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
    g_stopped = false;
    g_path = path;
}

} // namespace platform
