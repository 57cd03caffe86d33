/*
 * Carries a track set between its file and the editor and turns key and pointer events into edits.
 * Loading reads the file with a size limit, replaces the hosts, drops the undo history and live
 * edit, chains and settles the hosts and builds their meshes within the shared budget. Saving
 * builds a job that the save target writes, refused for an unusable name or for a file found
 * damaged and not edited since. A press opens a history step on the hosts as found; moves while
 * held drag, snap or extend a stroke; the release commits, settles a dragged host, re-chains and
 * ends the step.
 */
#include "tracks/SplineDot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "foundation/core/Versions.h"
#include "foundation/math/Spline.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tracks/TrackFile.h"

namespace {

// A set name is one folder below "User".
bool UsableName(const std::string& name)
{
    // Rejects empty, "." and "..", and any slash or backslash, so the name cannot reach past its
    // own folder under User.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

std::string CSplineDot::TrackFilePath(const std::string& name)
{
    return platform::ResolvePath("User//" + name + "//hostlist.bin");
}

int CSplineDot::LoadTrack(const std::string& name)
{
    // Taken before the read, so the statistics line covers reading as well as building.
    const uint64_t start = platform::NowMs();
    m_Name = name;
    // Cleared first so that a missing file leaves the set savable; only a file that exists but
    // cannot be read marks it.
    m_LoadFailed = false;
    const std::string path = TrackFilePath(name);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!platform::ReadWholeFile(path, bytes, kMaxTrackFileSize, &why)) {
        if (platform::NameExists(path)) {
            // There is something we could not read (a link to itself included):
            // never overwrite it unasked.
            m_LoadFailed = true;
            CVersions::Print(false, "CSplineDot::LoadTrack error: cannot read %s: %s\r\n", path.c_str(), why.c_str());
        }
        return 0;
    }
    int hosts = 0;
    // The fault result is not passed on: a damaged file still yields the complete hosts before the
    // fault, and m_LoadFailed records it.
    LoadHosts(bytes.data(), bytes.size(), start, &hosts);
    return hosts;
}

bool CSplineDot::LoadFromBytes(const uint8_t* data, size_t size, int* hostsOut)
{
    return LoadHosts(data, size, platform::NowMs(), hostsOut);
}

bool CSplineDot::LoadHosts(const uint8_t* data, size_t size, uint64_t start, int* hostsOut)
{
    std::vector<TrackHost> hosts;
    const TrackFileReadResult read = ReadTrackSet(data, size, hosts);

    for (TrackHost& h : m_Hosts) {
        h.curveCache.clear();
        h.mesh.Clear();
        h.dots.clear();
    }
    m_Hosts = std::move(hosts);
    m_History.Clear(); // steps of the old list
    ClearLiveEdit(); // a pick named a host of the old list
    m_Modified = false;
    m_LoadFailed = !read.ok;
    if (!read.ok)
        CVersions::Print(false, "CSplineDot::LoadTrack error: %s: %s; kept %d hosts\r\n", m_Name.c_str(),
                         read.fault.c_str(), GetHostCount());

    const int hostCount = GetHostCount();
    long long dotTotal = 0;
    // With no hosts the minimum starts at 0 rather than INT_MAX, so the log line shows 0.
    int dotMin = hostCount ? INT_MAX : 0, dotMax = 0;
    for (const TrackHost& h : m_Hosts) {
        const int n = int(h.dots.size());
        dotTotal += n;
        dotMin = std::min(dotMin, n);
        dotMax = std::max(dotMax, n);
    }

    // Chain first, so the meshes follow the hosts as they will be ridden; a set
    // this program saved stands on the ground as it was saved.
    std::vector<size_t> leftOver;
    // Left-over hosts are reported by their new positions; their mesh numbers are read after
    // chaining and settling and written back once the meshes are built, so building does not
    // change them.
    ChainHostsImpl(&leftOver, nullptr);
    std::vector<size_t> all(m_Hosts.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    // Every host is settled, but not fully: only dots that placing on the ground moves change, so
    // a set saved on this ground loads as saved.
    SettleJoined(all, false);
    std::vector<int> numbers;
    for (size_t i : leftOver)
        numbers.push_back(m_Hosts[i].mesh.m_Number);
    long long vertices = 0, indices = 0;
    size_t meshBytes = 0;
    int unbuilt = 0;
    size_t held = BudgetHeld(); // of the sets served before this one: its own hosts are new
    for (TrackHost& h : m_Hosts) {
        // past the budget a host keeps its dots (they are saved) but gets no mesh
        if (BuildWithinBudget(h, held) < 0) {
            // Clearing dirty keeps the edit-mode dirty pass from building it; the host keeps its
            // dots and is still written by a save.
            h.dirty = 0;
            ++unbuilt;
            continue;
        }
        vertices += h.mesh.GetVertexCount();
        indices += h.mesh.GetIndexCount();
        meshBytes += h.mesh.MemoryBytes();
    }
    if (unbuilt > 0)
        CVersions::Print(false,
                         "CSplineDot::LoadTrack %s: %d hosts not built, the track meshes would take more than "
                         "%zu MB\r\n",
                         TrackFilePath(m_Name).c_str(), unbuilt, BudgetLimit() >> 20);
    for (size_t k = 0; k < leftOver.size(); ++k)
        m_Hosts[leftOver[k]].mesh.m_Number = numbers[k];

    const double meshMB = double(meshBytes) / 1048576.0;
    // Dots are counted at 12 bytes each and MB is 1048576 bytes; the budget limit above is shifted
    // down 20 bits to the same unit.
    const double dotsMB = double(dotTotal) * 12.0 / 1048576.0;
    CVersions::Print(true,
                     "CSplineDot::LoadTrack %d ms Hst=%d Dots=%d avg=%.1f min=%d max=%d VBO[V=%d I=%d MB=%.2f] "
                     "DotsMB=%.2f TotalMB=%.2f\r\n",
                     int(platform::NowMs() - start), hostCount, int(dotTotal),
                     hostCount ? double(dotTotal) / hostCount : 0.0, dotMin, dotMax, int(vertices), int(indices),
                     meshMB, dotsMB, meshMB + dotsMB);
    if (hostsOut)
        *hostsOut = hostCount;
    // hostsOut was filled even when the bytes held a fault.
    return read.ok;
}

TrackSaveJob CSplineDot::MakeSaveJob(bool finished) const
{
    TrackSaveJob job;
    // The change count goes into every job, a refused one included.
    job.change = m_Changes;
    if (!UsableName(m_Name)) {
        job.refusal = "CSplineDot::SaveTrack error: no usable set name \"" + m_Name + "\"";
        return job;
    }
    job.path = TrackFilePath(m_Name);
    // Salvaged hosts of a file that failed to load are not written over it unless the user edited
    // since; such a job carries damaged.
    if (m_LoadFailed && !m_Modified) {
        job.refusal = "CSplineDot::SaveTrack " + job.path + " kept: damaged when loaded and not edited since";
        return job;
    }
    job.folders = {platform::ResolvePath("User"), platform::ResolvePath("User//" + m_Name)};
    // made before this frame builds the meshes: written as the save at close finds them
    job.bytes = finished && m_History.IsOpen() ? WriteTrackSet(m_History.Begun(), true) : WriteTrackSet(m_Hosts, finished);
    job.edited = m_Modified;
    job.damaged = m_LoadFailed;
    return job;
}

bool CSplineDot::SaveTrack()
{
    // Only an outcome of File counts as saved; clearing m_LoadFailed then lets later jobs past the
    // damaged-file refusal.
    if (m_SaveTarget->Write(MakeSaveJob(), CTrackSaveTarget::Kind::AtClose) != CTrackSaveTarget::Outcome::File)
        return false;
    m_LoadFailed = false;
    return true;
}

void CSplineDot::KeyDown(int code)
{
    // Undo and redo take their own path and are not wrapped as a key step.
    if (code == kKeyUndo || code == kKeyRedo) {
        TakeStep(code == kKeyUndo);
        return;
    }
    // Any other key returns before BeginKeyStep, so it opens no step.
    if (code != kKeyDelete && code != kKeyBack && code != kKeyOptimize)
        return;
    BeginKeyStep();
    switch (code) {
    case kKeyDelete:
        DeletePickedDot();
        break;
    case kKeyBack:
        RemovePickedHost();
        break;
    case kKeyOptimize:
        SmoothPickedHost();
        break;
    default:
        break;
    }
    EndKeyStep();
}

void CSplineDot::OnMouseDown(bool down)
{
    if (!down)
        return;
    // The hosts as the press found them are recorded before any pick acts; a finished save job
    // during the press writes them.
    m_History.Begin(m_Hosts);
    const bool validHost = m_PickedHost >= 0 && m_PickedHost < GetHostCount();
    // A zero m_PickedDot means no dot; a picked dot of a closed host is left for the moves to drag
    // instead of starting or snapping a stroke.
    if (m_PickedDot != 0.0f && validHost && m_Hosts[size_t(m_PickedHost)].closed)
        return; // a later move drags that dot
    // Continuing from an open end is tried before snapping to a dot, and a new stroke starts only
    // when nothing is picked.
    if (PickOpenEnd()) {
        BeginStroke();
        return;
    }
    if (SnapToDot())
        return;
    if (m_PickedDot == 0.0f && m_PickedHost == -1)
        BeginStroke();
}

void CSplineDot::OnMouseUp(bool down)
{
    if (down)
        return;
    // a dot dragged on the ground: its host's curve is made to clear the ground
    // once the drag ends (a click on a dot moves nothing)
    const int dragged = m_DotDragged && m_LiveDots.empty() ? m_PickedHost : -1;
    m_DotDragged = false;
    // dragged was read above because CommitTrack clears the picks; a drag counts only when no
    // stroke dots are live.
    CommitTrack();
    if (dragged >= 0 && dragged < GetHostCount())
        SettleJoined({size_t(dragged)}, true);
    ClearLiveEdit();
    // Chaining needs at least one host; EndStep then closes the step opened at the press.
    if (GetHostCount() >= 1)
        ChainHosts();
    EndStep();
}

void CSplineDot::OnMouseMove(const CVec3& point, bool down)
{
    m_Cursor = point;
    // The bend state follows every move, held or not.
    UpdateBend();
    if (!down) {
        // A pending edit is committed and the picks cleared before hover picking chooses new ones.
        CommitTrack();
        HoverPick(m_Cursor);
        return;
    }
    // The first handler that takes the move ends it: dragging a picked dot, then snapping to a
    // dot, then moving the last dot; otherwise the stroke grows.
    if (DragPickedDot() || SnapToDot() || MoveLastDot())
        return;
    ExtendStroke();
}

bool CSplineDot::UpdateLiveCurve()
{
    if (m_LiveDots.size() < 2)
        return false;
    // The copy of the dots the curve was made from lets an unchanged stroke skip regeneration.
    if (!m_LiveCurve.empty() && m_LiveDots == m_LiveCurveDots)
        return false;
    m_LiveCurveDots = m_LiveDots;
    m_LiveCurveCount = int(m_LiveDots.size());
    Spline::Generate(m_LiveCurve, m_LiveDots, 10, false);
    return true;
}

void CSplineDot::OnPointerMove(const CVec3* ground, bool down)
{
    m_NoGround = ground == nullptr;
    // With no ground and the button held nothing happens, so a stroke keeps its dots and m_Cursor
    // stays at its last ground point.
    if (ground)
        OnMouseMove(*ground, down);
    else if (!down)
        CommitTrack(); // clears the picks
}
