#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one diagnostic sink: each call is one line, written with one write to stderr
// and appended to "quillmont.log" in the working folder. Line ends ("\r\n" or "\n")
// are normalised to "\n". Only a regular file at that name takes the log (a link,
// FIFO, device or folder there is never opened through or written): otherwise
// the lines go to stderr only, with one line there first saying why. The name is
// made absolute when the file is opened.
//
// The file is bounded (16 MiB): a line that would take it past the bound first
// moves it to "<name>.1", replacing the older one, and opens a new file at the
// name (a line longer than the bound goes whole into an empty file). A file that
// may not be written (see WriteRefusal) is never moved, and "<name>.1" is
// replaced only when it is absent or a regular file that may be written; when
// the turn cannot be made, the lines go on on stderr only, with one line saying
// why. Another instance writing the same log turns it under an flock on the file;
// this one then opens the name again and never moves the other's new file.
void LogWrite(std::string_view line);

// While one lives, the lines this thread logs are kept in it instead of written
// (the caller writes them, or not). Not nested.
class LogHold {
public:
    LogHold();
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// Tests observe the exact text of every line (before normalisation); null removes.
void SetLogObserver(std::function<void(std::string_view)> observer);
// Where the log file goes ("quillmont.log" in the working folder unless set).
void SetLogFile(const std::string& path);
// Tests only: the size at which the log file turns (16 MiB unless set); returns
// the bound it replaces, for the test to set back.
std::uint64_t SetLogBound(std::uint64_t bytes);

} // namespace platform
