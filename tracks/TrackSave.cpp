/*
 * Writes a track set's saved bytes for CTrackSaveTarget, with one lock held for the whole of each
 * Write so saves take turns. Write first decides whether a job runs at all, from the close state
 * and the change count. It then runs WriteLogged with the log's lines captured and chooses which
 * of them reach the log. WriteLogged tries the file itself, keeping a damaged file through
 * KeepDamaged first, and falls back to a copy beside it via SaveBeside. m_beside, m_kept and
 * m_keepFailure carry state between these calls.
 */
#include "tracks/TrackSave.h"

#include <cerrno>
#include <cstring>

#include "foundation/core/Versions.h"
#include "platform/AtomicFile.h"
#include "platform/LogSink.h"
#include "platform/Paths.h"

namespace {

// Writes the bytes to "<path><mark>" (".unsaved", ".damaged"), or the first of
// "<path><mark>.1", .2, ... that is free; returns the name written, empty (and
// `why` set) when none could be.
std::string SaveBeside(const std::string& path, const char* mark, const std::vector<uint8_t>& bytes, std::string& why)
{
    // The names tried run from "<path><mark>" through "<mark>.99". An EEXIST failure moves on to
    // the next name; any other error ends the search at once.
    constexpr int kNames = 100;
    for (int n = 0; n < kNames; ++n) {
        const std::string name = path + mark + (n ? "." + std::to_string(n) : std::string());
        int error = 0;
        if (platform::WriteNewFile(name, bytes.data(), bytes.size(), &error))
            return name;
        if (error != EEXIST) {
            why = std::strerror(error);
            return {};
        }
    }
    why = "every name beside it is taken, up to " + std::string(mark) + "." + std::to_string(kNames - 1);
    return {};
}

} // namespace

std::string CTrackSaveTarget::Beside() const
{
    std::lock_guard lock(m_lock);
    return m_beside;
}

CTrackSaveTarget::Outcome CTrackSaveTarget::Write(const TrackSaveJob& job, Kind kind)
{
    std::lock_guard lock(m_lock);
    // m_closing is set before writing, so an AfterChange job that arrives later returns Nothing.
    // One already inside has finished, because it held the lock.
    if (kind == Kind::AtClose)
        m_closing = true;
    else if (m_closing)
        return Outcome::Nothing; // the close has the last word
    // If change 7 is already written and a job with change 5 arrives, it is skipped. It still
    // reports File, since newer bytes are on disk.
    if (m_wrote && job.change < m_written)
        return Outcome::File; // a later save is on disk
    Outcome outcome;
    std::vector<std::string> lines;
    {
        platform::LogHold hold;
        // Cleared so that only this save's "cannot be kept" line filters the lines below.
        m_keepFailure.clear();
        outcome = WriteLogged(job);
        lines = hold.Lines();
    }
    std::string cause;
    for (const std::string& line : lines)
        cause += line;
    const bool failed = outcome != Outcome::File;
    // A failed AfterChange save whose lines equal the last failure's is not logged again. A line
    // holding the keep-failure text is logged only the first time that text is inserted into
    // m_keepFailures.
    if (kind == Kind::AtClose || !failed || cause != m_lastFailure)
        for (const std::string& line : lines)
            if (m_keepFailure.empty() || line.find(m_keepFailure) == std::string::npos ||
                m_keepFailures.insert(m_keepFailure).second)
                platform::LogWrite(line);
    m_lastFailure = failed ? cause : std::string();
    // A Beside outcome also counts as written, so m_written advances for it too.
    if (outcome != Outcome::Nothing) {
        m_wrote = true;
        m_written = job.change;
    }
    return outcome;
}

CTrackSaveTarget::Outcome CTrackSaveTarget::WriteLogged(const TrackSaveJob& job)
{
    if (!job.refusal.empty()) {
        CVersions::Print(false, "%s\r\n", job.refusal.c_str());
        return Outcome::Nothing;
    }
    const std::string& path = job.path;
    for (const std::string& folder : job.folders)
        platform::CreateDirectories(folder);
    // a damaged file that would be replaced is kept first; one that cannot be kept stays
    const bool replace = !job.damaged || m_kept || !platform::SaveRefusal(path).empty() || KeepDamaged(path);
    if (replace && platform::WriteFileAtomic(path, job.bytes.data(), job.bytes.size()))
        return Outcome::File;
    if (!job.edited) {
        CVersions::Print(false, "CSplineDot::SaveTrack error: cannot write %s\r\n", path.c_str());
        return Outcome::Nothing;
    }
    // the user's edits go to a file beside it: the copy this run made, else a new
    // one that replaces nothing
    std::string why;
    std::string beside;
    // If rewriting this run's copy fails, a new free name is sought instead.
    if (!m_beside.empty() && platform::WriteFileAtomic(m_beside, job.bytes.data(), job.bytes.size()))
        beside = m_beside;
    else
        beside = SaveBeside(path, ".unsaved", job.bytes, why);
    if (beside.empty()) {
        CVersions::Print(false,
                         "CSplineDot::SaveTrack error: %s cannot be written, nor a new file beside it (%s): the "
                         "edits are lost\r\n",
                         path.c_str(), why.c_str());
        return Outcome::Nothing;
    }
    m_beside = beside;
    CVersions::Print(false, "CSplineDot::SaveTrack error: %s cannot be written; the edited set is saved as %s\r\n",
                     path.c_str(), beside.c_str());
    return Outcome::Beside;
}

bool CTrackSaveTarget::KeepDamaged(const std::string& path)
{
    // A missing file needs no keeping; setting m_kept lets later saves replace without checking
    // again.
    if (!platform::NameExists(path)) {
        m_kept = true;
        return true;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    std::string kept;
    // When the read fails, kept stays empty and `why` holds the read's reason.
    if (platform::ReadWholeFile(path, bytes, platform::kDefaultReadCap, &why))
        kept = SaveBeside(path, ".damaged", bytes, why);
    if (kept.empty()) {
        m_keepFailure = "CSplineDot::SaveTrack error: " + path + " was damaged when loaded and cannot be kept (" + why + ")";
        CVersions::Print(false, "%s\r\n", m_keepFailure.c_str());
        return false;
    }
    m_kept = true;
    CVersions::Print(false, "CSplineDot::SaveTrack %s was damaged when loaded; it is kept as %s\r\n", path.c_str(),
                     kept.c_str());
    return true;
}
