// The log file's bound: a line that would take the file past it first moves the
// file to "<name>.1" and starts a new file at the name. The tests lower the bound
// to 100 bytes, ten lines "line 0001\n" ... of 10 bytes each.
#include "platform/LogSink.h"
#include "stderr_to_file.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBound = 100;

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Absent(const std::string& path) { return !fs::exists(fs::symlink_status(path)); }

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Standard error's text without the log's own notes ("log file ...").
std::string WithoutNotes(const std::string& text)
{
    std::string kept;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size() - 1;
        if (text.compare(at, 9, "log file ") != 0)
            kept += text.substr(at, end + 1 - at);
    }
    return kept;
}

// The lines "line <from>" to "line <to>" as the log file holds them.
std::string Lines(int from, int to)
{
    std::string text;
    char line[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(line, sizeof line, "line %04d\n", i);
        text += line;
    }
    return text;
}

void Log(int from, int to)
{
    for (int i = from; i <= to; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d", i);
        platform::LogWrite(line);
    }
}

// While it lives the log goes to `file` and turns at `bound` bytes; afterwards
// the default file and bound are back, also when the test fails.
class LogWithBound {
public:
    LogWithBound(const std::string& file, std::uint64_t bound) : m_old(platform::SetLogBound(bound))
    {
        platform::SetLogFile(file);
    }
    ~LogWithBound()
    {
        platform::SetLogFile("quillmont.log");
        platform::SetLogBound(m_old);
    }

private:
    std::uint64_t m_old;
};

// The lines on both sides of each turn: ten lines fill the file to the bound, the
// eleventh starts a new one; the file before moves to ".1", replacing the older one.
TEST(LogSink, ALineThatWouldPassTheBoundTurnsTheLog)
{
    WorkFolder dir;
    const std::string log = dir.Path() + "/quillmont.log", older = log + ".1";
    Put(older, "an older turn\n");
    const LogWithBound bound(log, kBound);
    StderrToFile err(dir.Path() + "/stderr.txt");

    Log(1, 10);
    EXPECT_EQ(Get(log), Lines(1, 10));
    EXPECT_EQ(Get(older), "an older turn\n");
    Log(11, 11);
    EXPECT_EQ(Get(older), Lines(1, 10));
    EXPECT_EQ(Get(log), Lines(11, 11));
    Log(12, 25);
    EXPECT_EQ(Get(older), Lines(11, 20));
    EXPECT_EQ(Get(log), Lines(21, 25));
    EXPECT_EQ(CountOf(Get(dir.Path() + "/stderr.txt"), "log file"), 0u);
}

// The new file of a turn made as root in a user's folder is that user's, like
// the first one (a turn before it also moved a file of the user's).
TEST(LogSink, TheNewFileOfATurnMadeAsRootIsTheFolderOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    constexpr uid_t kNobody = 65534;
    WorkFolder dir;
    ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNobody), 0);
    const std::string log = dir.Path() + "/quillmont.log";
    const LogWithBound bound(log, kBound);
    StderrToFile err(dir.Path() + "/stderr.txt");
    Log(1, 11);
    ASSERT_EQ(Get(log), Lines(11, 11));
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, gid_t(kNobody));
}

// A line longer than the bound goes whole into an empty file; the next line turns it.
TEST(LogSink, ALineLongerThanTheBoundDoesNotTurnAnEmptyFile)
{
    WorkFolder dir;
    const std::string log = dir.Path() + "/quillmont.log", older = log + ".1";
    const LogWithBound bound(log, kBound);
    StderrToFile err(dir.Path() + "/stderr.txt");
    const std::string longLine(150, 'x');

    platform::LogWrite(longLine);
    EXPECT_EQ(Get(log), longLine + "\n");
    EXPECT_TRUE(Absent(older));
    Log(1, 1);
    EXPECT_EQ(Get(older), longLine + "\n");
    EXPECT_EQ(Get(log), Lines(1, 1));
}

// ".1" is replaced only when it is absent or a regular file this user may write.
// Anything else there stops the log file at the turn: the lines go on on standard
// error, with one line there saying why, and nothing at either name changes.
TEST(LogSink, TheTurnReplacesOnlyAFileThatMayBeWritten)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& older, const std::string& elsewhere)> make;
        const char* why;  // in the note when the turn is refused; null when it is made
    } cases[] = {
        {"absent", [](const std::string&, const std::string&) {}, nullptr},
        {"a file", [](const std::string& older, const std::string&) { Put(older, "an older turn\n"); }, nullptr},
        {"a folder",
         [](const std::string& older, const std::string&) {
             fs::create_directory(older);
             Put(older + "/inside", "kept\n");
         },
         "a folder"},
        {"a link to a file",
         [](const std::string& older, const std::string& elsewhere) {
             Put(elsewhere, "the user's notes\n");
             fs::create_symlink(elsewhere, older);
         },
         "a link"},
        {"a dangling link",
         [](const std::string& older, const std::string& elsewhere) { fs::create_symlink(elsewhere, older); },
         "a link"},
        {"a fifo", [](const std::string& older, const std::string&) { ::mkfifo(older.c_str(), 0644); },
         "not a regular file"},
        {"a write-protected file",
         [](const std::string& older, const std::string&) {
             Put(older, "the owner's protected log\n");
             ::chmod(older.c_str(), 0444);
         },
         "write-protected"},
    };
    for (const Case& c : cases) {
        WorkFolder dir;
        const std::string log = dir.Path() + "/quillmont.log", older = log + ".1";
        const std::string elsewhere = dir.Path() + "/notes.txt";
        c.make(older, elsewhere);
        const auto olderKind = fs::symlink_status(older).type();
        const std::string olderText = fs::is_regular_file(fs::symlink_status(older)) ? Get(older) : "";
        const std::string elsewhereText = Get(elsewhere);
        {
            const LogWithBound bound(log, kBound);
            StderrToFile err(dir.Path() + "/stderr.txt");
            Log(1, 12);
        }
        const std::string err = Get(dir.Path() + "/stderr.txt");
        EXPECT_EQ(WithoutNotes(err), Lines(1, 12)) << c.what << ": every line on standard error";
        if (!c.why) {
            EXPECT_EQ(Get(older), Lines(1, 10)) << c.what;
            EXPECT_EQ(Get(log), Lines(11, 12)) << c.what;
            EXPECT_EQ(CountOf(err, "log file"), 0u) << c.what << ":\n" << err;
            continue;
        }
        EXPECT_EQ(Get(log), Lines(1, 10)) << c.what;
        EXPECT_EQ(fs::symlink_status(older).type(), olderKind) << c.what;
        if (fs::is_regular_file(fs::symlink_status(older))) {
            EXPECT_EQ(Get(older), olderText) << c.what;
        }
        EXPECT_EQ(Get(elsewhere), elsewhereText) << c.what;
        if (fs::is_directory(fs::symlink_status(older))) {
            EXPECT_EQ(Get(older + "/inside"), "kept\n") << c.what;
        }
        EXPECT_EQ(CountOf(err, "log file " + log), 1u) << c.what << ":\n" << err;
        EXPECT_EQ(CountOf(err, c.why), 1u) << c.what << ":\n" << err;
    }
}

// When the file past the bound may not be moved (it was made write-protected
// while the log wrote it) or cannot be (a folder this user may not write), the
// log file stops there, with one line on standard error saying why. Root may
// rename in any folder, so for root that case is left out; test.sh's
// unprivileged pass runs it.
TEST(LogSink, ATurnThatCannotBeMadeStopsTheLogFile)
{
    struct Case {
        const char* what;
        const char* path;  // of what is made read-only after ten lines
        const char* why;
    } cases[] = {
        {"a write-protected log", "data/quillmont.log", "write-protected"},
        {"a folder this user may not write", "data", "Permission denied"},
    };
    for (const Case& c : cases) {
        if (::geteuid() == 0 && std::string(c.path) == "data")
            continue;
        WorkFolder dir;
        const std::string log = dir.Path() + "/data/quillmont.log", readOnly = dir.Path() + "/" + c.path;
        ASSERT_TRUE(fs::create_directory(dir.Path() + "/data"));
        {
            const LogWithBound bound(log, kBound);
            StderrToFile err(dir.Path() + "/stderr.txt");
            Log(1, 10);
            const mode_t mode = fs::is_directory(readOnly) ? 0755 : 0644;
            ::chmod(readOnly.c_str(), mode & 0555);
            Log(11, 12);
            ::chmod(readOnly.c_str(), mode);
        }
        const std::string err = Get(dir.Path() + "/stderr.txt");
        EXPECT_EQ(Get(log), Lines(1, 10)) << c.what;
        EXPECT_TRUE(Absent(log + ".1")) << c.what;
        EXPECT_EQ(WithoutNotes(err), Lines(1, 12)) << c.what;
        EXPECT_EQ(CountOf(err, "log file " + log), 1u) << c.what << ":\n" << err;
        EXPECT_EQ(CountOf(err, c.why), 1u) << c.what << ":\n" << err;
    }
}

// Another instance writing the same log turns it first: it moves the file to
// ".1" and makes a new one at the name. This instance then writes into that new
// file and never moves it over ".1" (which holds the first ten lines). While the
// other instance is at its turn (it holds an flock on the file), this one waits.
TEST(LogSink, AnotherInstancesTurnIsAwaitedAndItsNewFileIsNeverMoved)
{
    for (const bool duringTheTurn : {false, true}) {
        const char* what = duringTheTurn ? "during the other's turn" : "after the other's turn";
        WorkFolder dir;
        const std::string log = dir.Path() + "/quillmont.log", older = log + ".1";
        const LogWithBound bound(log, kBound);
        StderrToFile err(dir.Path() + "/stderr.txt");
        Log(1, 10);

        const int other = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        const auto otherTurns = [&] {
            fs::rename(log, older);
            Put(log, "the other's line\n");
            ::close(other);  // its lock ends
        };
        if (!duringTheTurn)
            otherTurns();
        std::atomic<bool> written{false};
        std::thread writer([&] {
            Log(11, 11);
            written = true;
        });
        if (duringTheTurn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(written) << what << ": the line did not wait for the other's turn";
            otherTurns();
        }
        writer.join();
        EXPECT_EQ(Get(older), Lines(1, 10)) << what;
        EXPECT_EQ(Get(log), "the other's line\n" + Lines(11, 11)) << what;
    }
}

// A log already past the bound when the log starts is moved before its first
// line; one that may not be written is left as it is and never moved.
TEST(LogSink, ALogPastTheBoundAtStartIsMovedBeforeItsFirstLineUnlessWriteProtected)
{
    const std::string planted = std::string(149, 'p') + "\n";
    for (const bool writable : {true, false}) {
        WorkFolder dir;
        const std::string log = dir.Path() + "/quillmont.log", older = log + ".1";
        Put(log, planted);
        if (!writable)
            ::chmod(log.c_str(), 0444);
        {
            const LogWithBound bound(log, kBound);
            StderrToFile err(dir.Path() + "/stderr.txt");
            Log(1, 1);
        }
        const std::string err = Get(dir.Path() + "/stderr.txt");
        if (writable) {
            EXPECT_EQ(Get(older), planted);
            EXPECT_EQ(Get(log), Lines(1, 1));
            EXPECT_EQ(err, Lines(1, 1));
        } else {
            EXPECT_EQ(Get(log), planted);
            EXPECT_TRUE(Absent(older));
            EXPECT_EQ(CountOf(err, "log file " + log), 1u) << err;
        }
    }
}

// The log's name is relative to the working folder at the time the file is
// opened: a turn after the working folder changed acts on that file, not on the
// log of the folder the program is in now.
TEST(LogSink, TheTurnActsInTheFolderTheLogWasOpenedIn)
{
    WorkFolder first;
    const LogWithBound bound("quillmont.log", kBound);
    StderrToFile err(first.Path() + "/stderr.txt");
    Log(1, 10);
    {
        WorkFolder second;
        Put(second.Path() + "/quillmont.log", "the second folder's log\n");
        Log(11, 11);
        EXPECT_EQ(Get(second.Path() + "/quillmont.log"), "the second folder's log\n");
        EXPECT_TRUE(Absent(second.Path() + "/quillmont.log.1"));
    }
    EXPECT_EQ(Get(first.Path() + "/quillmont.log.1"), Lines(1, 10));
    EXPECT_EQ(Get(first.Path() + "/quillmont.log"), Lines(11, 11));
}

} // namespace
