/*
 * Holds the editing model of a track set: hosts, which are open or closed lists of dots with a
 * mesh each, and a live stroke being drawn by the user. Picking tests dots in plan within
 * kPickRadius. A stroke starts at the cursor or at an open host end and grows in ExtendStroke. It
 * ends in CommitTrack as a new host or in MergeIntoHost on an open host's end. ChainHosts orders
 * hosts so that each one's end meets the next one's start, snapping near ends together.
 * SettleJoined then fits the dots to m_Ground and passes changes on to joined neighbours; dirty
 * meshes are rebuilt lazily within a shared byte budget.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <utility>

#include "foundation/core/Versions.h"
#include "foundation/math/Spline.h"
#include "foundation/math/Tables.h"
#include "tracks/EndpointGrid.h"
#include "tracks/SplineDot.h"

namespace {

constexpr float kDirEpsilon = 0.00001f;
constexpr float kDegenerate = 0.000001f;
// Degrees per radian, 180 divided by pi.
constexpr double kRadToDegree = 57.29577951308232;

// A zero vector is how this code marks no picked dot, no anchor and no direction.
bool IsNone(const CVec3& v) { return v == 0.0f; }

// The vector as seen from above: the ground's rise and fall left out.
CVec3 InPlan(const CVec3& v) { return CVec3(v.x, v.y, 0.0f); }

// The user changed the host's dots: its mesh is built again, and weighed again.
void MarkEdited(TrackHost& h)
{
    h.dirty = 1;
    h.oversized = 0;
}

// In plan: the pointer is on the ground, a dot may stand higher over it where
// the ground rises beside the track.
bool Within(const CVec3& a, const CVec3& b, float r) { return InPlan(a).DistanceSq(InPlan(b)) <= r * r; }

// Distance in plan only; the heights are ignored.
float Dist2D(const CVec3& a, const CVec3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The clamp keeps rounding just past plus or minus 1 away from acos, which would give NaN; a
// cosine of 0 gives 90.
float AngleDeg(float cosine) { return float(std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kRadToDegree); }

// Unit direction in plan of the segment from dot j - 1 to dot j (the heights
// follow the ground); false when it has no length there.
bool SegmentDirection(const std::vector<CVec3>& d, size_t j, CVec3& out)
{
    const CVec3 v = InPlan(d[j] - d[j - 1]);
    const float len = v.Length();
    // isfinite rejects the infinite or NaN lengths that overflowing coordinates would give.
    if (len >= kDegenerate && std::isfinite(len)) {
        out = v * (1.0f / len);
        return true;
    }
    return false;
}

// Unit direction of the last segment of the dots that has a length; false when none has.
bool LastDirection(const std::vector<CVec3>& d, CVec3& out)
{
    // Runs j from size - 1 down to 1, so the last segment is tried first; with fewer than two dots
    // the loop does not run and the result is false.
    for (size_t j = d.size(); j-- > 1;)
        if (SegmentDirection(d, j, out))
            return true;
    return false;
}

// The mirror of LastDirection: the first segment that has a length, searched from the start.
bool FirstDirection(const std::vector<CVec3>& d, CVec3& out)
{
    for (size_t j = 1; j < d.size(); ++j)
        if (SegmentDirection(d, j, out))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// State

void CSplineDotUtil::ClearAll()
{
    // Only a set that had hosts counts as modified, so clearing an empty set changes nothing.
    if (!m_Hosts.empty())
        m_Modified = true;
    for (TrackHost& h : m_Hosts) {
        // Swapping with an empty vector gives the memory back, which clear alone would keep.
        std::vector<CVec3>().swap(h.curveCache);
        h.mesh.Clear();
        std::vector<CVec3>().swap(h.dots);
    }
    m_Hosts.clear();
    ClearLiveEdit();
}

// Drops the stroke and the pick. m_BendAngle is left as it is; UpdateBend recomputes it.
void CSplineDotUtil::ClearLiveEdit()
{
    m_LiveDots.clear();
    m_LiveCurve.clear();
    m_PickedHost = -1;
    m_PickedDot = CVec3();
    m_AnchorDot = CVec3();
    m_StartDir = CVec3();
    m_LastDir = CVec3();
    m_Bent = 0;
}

namespace {

// Uses the same spline settings as the cached drawing curve in RenderSplineLines, so the mesh and
// the drawn line follow one path.
std::vector<CVec3> HostCurve(const TrackHost& host)
{
    std::vector<CVec3> curve;
    Spline::Generate(curve, host.dots, 10, host.closed != 0);
    return curve;
}

// Marks the host clean and empties its cached curve, so the next edit-mode draw makes the curve
// again from the current dots; returns the number of curve points.
int BuildFromCurve(TrackHost& host, const std::vector<CVec3>& curve, const CTrackGround* ground)
{
    host.mesh.Build(curve, CTrackMesh::kTrackWidth, ground);
    host.dirty = 0;
    host.oversized = 0;
    host.curveCache.clear();
    return int(curve.size());
}

} // namespace

int CSplineDotUtil::BuildHostMesh(TrackHost& host, const CTrackGround* ground)
{
    return BuildFromCurve(host, HostCurve(host), ground);
}

void CSplineDotUtil::BuildDirtyMeshes()
{
    // One budget figure is carried through every host, so each build sees the bytes that the
    // builds before it took.
    size_t held = kHeldUnknown;
    for (TrackHost& h : m_Hosts)
        BuildDirtyHost(h, held);
}

size_t CSplineDotUtil::MeshBytesHeld() const
{
    size_t held = 0;
    for (const TrackHost& h : m_Hosts)
        held += h.mesh.HeldBytes();
    return held;
}

bool CSplineDotUtil::SettleHost(TrackHost& host) const
{
    return m_Ground.Settle(host.dots, host.closed != 0);
}

// Totals the mesh bytes of every set registered here, which is the figure the budget limit is
// checked against.
size_t CTrackMeshBudget::Held() const
{
    size_t held = 0;
    for (const CSplineDotUtil* set : m_Sets)
        held += set->MeshBytesHeld();
    return held;
}

// Two checks. Example: with a limit of 100 MB and 90 MB held, room is 10 MB. An estimate of 8 MB
// lets the build run, but a built mesh that holds 12 MB is cleared, and the host is marked dirty
// and oversized and gives -1. When held is at or over the limit, room is 0.
int CSplineDotUtil::BuildWithinBudget(TrackHost& host, size_t& held) const
{
    const size_t limit = BudgetLimit();
    const std::vector<CVec3> curve = HostCurve(host);
    // weighed before building (a build briefly takes about twice what it keeps),
    // then by what it holds
    const size_t room = held < limit ? limit - held : 0;
    if (CTrackMesh::EstimateHeldBytes(curve, CTrackMesh::kTrackWidth) <= room) {
        const int points = BuildFromCurve(host, curve, &m_Ground);
        if (host.mesh.HeldBytes() <= room) {
            held += host.mesh.HeldBytes();
            return points;
        }
        host.dirty = 1;  // not kept: still to be built
    }
    // Reached also when the estimate alone is too large, in which case the host was never built.
    host.mesh.Clear();
    host.oversized = 1;
    return -1;
}

int CSplineDotUtil::BuildDirtyHost(TrackHost& host, size_t& held)
{
    // Clean hosts, and hosts that failed the budget and have not been edited since, build nothing.
    if (!host.dirty || host.oversized)
        return -1;
    // The budget is looked up only when the first dirty host of a pass needs it.
    if (held == kHeldUnknown)
        held = BudgetHeld();
    // The old mesh is replaced whatever happens, so its bytes leave the total; the min stops the
    // unsigned value from wrapping below zero.
    held -= std::min(held, host.mesh.HeldBytes()); // the old mesh goes either way
    const int points = BuildWithinBudget(host, held);
    if (points < 0)
        CVersions::Print(false,
                         "CSplineDot %s: a host of %d dots not built, the track meshes would take more than %zu "
                         "MB\r\n",
                         CSplineDot::TrackFilePath(m_Name).c_str(), int(host.dots.size()), BudgetLimit() >> 20);
    return points;
}

// ---------------------------------------------------------------------------
// Picking

CVec3 CSplineDotUtil::FindDotNear(const TrackHost& host, const CVec3& point, float radius) const
{
    // Dots are tried in host order and the first one within the radius in plan wins; a zero vector
    // means none was found.
    for (const CVec3& d : host.dots)
        if (Within(d, point, radius))
            return d;
    return CVec3();
}

bool CSplineDotUtil::HoverPick(const CVec3& point)
{
    // Hovering always drops any stroke in progress. The first host in list order that has a dot
    // near the point takes the pick.
    ClearLiveEdit();
    for (size_t i = 0; i < m_Hosts.size(); ++i) {
        const CVec3 s = FindDotNear(m_Hosts[i], point, kPickRadius);
        if (!IsNone(s)) {
            m_PickedDot = s;
            m_PickedHost = int(i);
            return true;
        }
    }
    return false;
}

bool CSplineDotUtil::IsNearClosedEnd() const
{
    for (const TrackHost& h : m_Hosts) {
        if (!h.closed || h.dots.empty())
            continue;
        // Only closed hosts are tested, against their first and last dots.
        if (Within(h.dots.front(), m_Cursor, kPickRadius) || Within(h.dots.back(), m_Cursor, kPickRadius))
            return true;
    }
    return false;
}

bool CSplineDotUtil::PickOpenEnd()
{
    for (size_t i = 0; i < m_Hosts.size(); ++i) {
        const TrackHost& h = m_Hosts[i];
        if (h.closed || h.dots.empty())
            continue;
        // For each open host the front is tried before the back; the first host with a near end
        // takes the pick.
        if (Within(h.dots.front(), m_Cursor, kPickRadius))
            m_PickedDot = h.dots.front();
        else if (Within(h.dots.back(), m_Cursor, kPickRadius))
            m_PickedDot = h.dots.back();
        else
            continue;
        m_PickedHost = int(i);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Strokes

void CSplineDotUtil::SetDirection(CVec3 v, bool toStart, bool toLast)
{
    // A vector too short to normalise leaves both directions as they are, except that the start
    // direction falls back to +x.
    if (v.Length() > kDirEpsilon) {
        v.Normalize();
        if (toStart)
            m_StartDir = v;
        if (toLast)
            m_LastDir = v;
    } else if (toStart) {
        m_StartDir = CVec3(1.0f, 0.0f, 0.0f);
    }
}

void CSplineDotUtil::BeginStroke()
{
    m_LiveDots.clear();
    m_AnchorDot = CVec3();
    m_StartDir = CVec3();
    m_LastDir = CVec3();
    m_Bent = 0;

    const bool validHost = m_PickedHost >= 0 && m_PickedHost < GetHostCount();
    // A pick on an open host's end makes the stroke continue that host; any other pick, or none,
    // starts a free stroke at the cursor.
    if (!IsNone(m_PickedDot) && validHost) {
        const TrackHost& h = m_Hosts[size_t(m_PickedHost)];
        const auto& d = h.dots;
        if (!h.closed && !d.empty() && (m_PickedDot == d.front() || m_PickedDot == d.back())) {
            m_LiveDots.push_back(m_PickedDot);
            // Example: with dots (0,0), (100,0), (200,0) and the front picked, the anchor is
            // (100,0), out is (-100,0) and both directions become (-1,0,0), pointing out of the
            // host.
            if (d.size() >= 2) {
                CVec3 out;
                if (m_PickedDot == d.front()) {
                    m_AnchorDot = d[1];
                    // The search skips dots that lie on the end, so coinciding dots give no zero
                    // direction; if every dot coincides, out stays zero and SetDirection falls
                    // back to +x.
                    for (size_t j = 1; j < d.size(); ++j)
                        if (d[j].Distance(d[0]) > 0.001f) {
                            out = d[0] - d[j];
                            break;
                        }
                } else {
                    m_AnchorDot = d[d.size() - 2];
                    for (size_t j = d.size() - 1; j-- > 0;)
                        if (d[j].Distance(d.back()) > 0.001f) {
                            out = d.back() - d[j];
                            break;
                        }
                }
                SetDirection(out, true, true);
            }
            // The host is unpicked so that later edits treat this as a stroke and not as a change
            // to the host.
            m_PickedHost = -1;
            return;
        }
    }
    m_LiveDots.push_back(m_Cursor);
}

// Measures the angle, 0 to 180 degrees, between the stroke's last segment and the segment to the
// cursor. For example, a last segment along +x with the cursor straight along +y gives 90.
void CSplineDotUtil::UpdateBend()
{
    // the turn the user makes, measured in plan
    const size_t n = m_LiveDots.size();
    if (n == 0) {
        m_BendAngle = 0.0f;
        m_Bent = 0;
        return;
    }
    if (n >= 2) {
        const CVec3 s = InPlan(m_LiveDots[n - 1] - m_LiveDots[n - 2]);
        if (IsNone(m_LastDir)) {
            m_LastDir = m_LiveDots[n - 1] - m_LiveDots[n - 2];
            if (m_LastDir.Length() > kDirEpsilon)
                m_LastDir.Normalize();
        }
        const CVec3 c = InPlan(m_Cursor - m_LiveDots[n - 1]);
        const float ls = s.Length(), lc = c.Length();
        if (ls > kDirEpsilon && lc > kDirEpsilon) {
            m_BendAngle = AngleDeg((s * (1.0f / ls)).Dot(c * (1.0f / lc)));
            // Hysteresis: m_Bent is set above kBendOn, cleared at or below kBendOff, and kept as
            // it was between the two.
            if (m_BendAngle > kBendOn)
                m_Bent = 1;
            else if (m_BendAngle <= kBendOff)
                m_Bent = 0;
        } else {
            m_BendAngle = 0.0f;
            m_Bent = 0;
        }
        // Near the first dot the bend is ignored, so the stroke can come back round and close.
        if (Within(m_Cursor, m_LiveDots[0], kPickRadius)) {
            m_BendAngle = 0.0f;
            m_Bent = 0;
        }
        return;
    }
    // A single free dot has no direction to turn from yet.
    if (IsNone(m_StartDir) && IsNone(m_AnchorDot)) {
        m_BendAngle = 0.0f;
        m_Bent = 0;
        return;
    }
    // With one dot the angle is taken against the start direction and shown, but m_Bent is never
    // set from it.
    if (m_StartDir.Length() > kDirEpsilon)
        m_StartDir.Normalize();
    const CVec3 start = InPlan(m_StartDir);
    const CVec3 c = InPlan(m_Cursor - m_LiveDots[0]);
    const float ls = start.Length(), lc = c.Length();
    m_BendAngle = ls > kDirEpsilon && lc > kDirEpsilon ? AngleDeg((start * (1.0f / ls)).Dot(c * (1.0f / lc))) : 0.0f;
    m_Bent = 0;
}

bool CSplineDotUtil::DragPickedDot()
{
    if (IsNone(m_PickedDot) || m_PickedHost < 0 || m_PickedHost >= GetHostCount())
        return false;
    TrackHost& h = m_Hosts[size_t(m_PickedHost)];
    auto& d = h.dots;
    // The dot is found by its value; the first equal dot in the host is the one that moves.
    const auto it = std::find(d.begin(), d.end(), m_PickedDot);
    if (it == d.end())
        return false;
    const size_t j = size_t(it - d.begin());
    const bool isEnd = j == 0 || j + 1 == d.size();

    // For an open end, a drag shorter than kEndDragStart does nothing. Beyond it, the drag becomes
    // a stroke that leaves that end, set up as BeginStroke does. Closed hosts have no free ends,
    // so their end dots move like any other dot.
    if (isEnd && !h.closed) {
        if (Dist2D(m_Cursor, d[j]) < kEndDragStart)
            return true;
        // Far enough from the end: a stroke leaves it, pointing out of the host.
        const CVec3 dot = d[j];
        ClearLiveEdit();
        m_LiveDots.push_back(dot);
        if (d.size() >= 2) {
            if (j == 0) {
                m_AnchorDot = d[1];
                SetDirection(d[0] - d[1], true, true);
            } else {
                m_AnchorDot = d[j - 1];
                SetDirection(d[j] - d[j - 1], true, true);
            }
        }
        m_PickedDot = dot;
        m_PickedHost = -1;
        return true;
    }
    if (!isEnd) {
        m_LiveDots.clear();
        // CanDragDot may clamp m_Cursor itself, since it is passed by reference; when it refuses,
        // the dot stays where it is.
        if (!CanDragDot(h, int(j), m_Cursor))
            return true;
    }
    d[j] = m_Cursor;
    m_Ground.PlaceDot(d[j], d, j, h.closed != 0);
    m_DotDragged = true;
    // The pick follows the new value, so that the next find by value still meets this dot.
    m_PickedDot = d[j];
    MarkEdited(h);
    m_Modified = true;
    return true;
}

// Limits how far an inner dot may move. A cursor too near either neighbour is refused. Otherwise
// the cursor is projected onto the chord from P to N, its sideways offset is cut to
// kDragMaxOffset, and x and y are written back. Example: P=(0,0), N=(100,0), cursor (50,30) gives
// w=100, E=50 and an offset of (0,30).
bool CSplineDotUtil::CanDragDot(const TrackHost& host, int dot, CVec3& cursor) const
{
    const auto& d = host.dots;
    const int n = int(d.size());
    if (n < 2 || dot < 0 || dot >= n)
        return false;
    if (dot == 0 || dot == n - 1)
        return true;
    // in plan: the pointer is on the ground, the dots may stand higher over it
    const CVec3 D = InPlan(d[size_t(dot)]);
    const CVec3 P = InPlan(d[size_t(dot - 1)]);
    const CVec3 N = InPlan(d[size_t(dot + 1)]);
    const CVec3 raw = InPlan(cursor);
    const float e = D.Distance(P), f = D.Distance(N), g = raw.Distance(P), h = raw.Distance(N);
    if (g < kDragMinGap || h < kDragMinGap)
        return false;

    const float w = P.Distance(N);
    // The negated test also catches a NaN width.
    if (!(w >= kDegenerate)) // neighbours on top of each other: no chord to measure against
        return false;
    const CVec3 b = (N - P) * (1.0f / w);
    const CVec3 c = raw - P;
    const float E = c.Dot(b);
    CVec3 offset = c - b * E;
    const float off = offset.Length();
    if (off > kDragMaxOffset)
        offset *= kDragMaxOffset / off;
    const CVec3 clamped = P + b * E + offset;
    cursor.x = clamped.x;
    cursor.y = clamped.y;

    // Outside means the projection lies within 16 of either end of the chord or past it, or the
    // cursor is much farther from a neighbour than the dot is. The move is refused only when it is
    // outside, the dot's present offset m is no larger than the cursor's unclamped offset, and the
    // cursor is not closer to both neighbours.
    const bool outside = E <= 16.0f || E >= std::max(w - 16.0f, 16.0f) || (g > e && g > kDragMaxOffset) ||
                         (h > f && h > kDragMaxOffset);
    const CVec3 dv = D - P;
    const float m = (dv - b * dv.Dot(b)).Length();
    const float nDist = (c - b * E).Length();
    return !(outside && m <= nDist && !(g < e && h < f));
}

bool CSplineDotUtil::SnapToDot()
{
    // When an open host end lies near the cursor, no snap happens here; ends are joined by
    // merging.
    for (const TrackHost& h : m_Hosts) {
        if (h.closed || h.dots.empty())
            continue;
        if (Within(h.dots.front(), m_Cursor, kPickRadius) || Within(h.dots.back(), m_Cursor, kPickRadius))
            return false;
    }
    for (const TrackHost& h : m_Hosts) {
        if (h.dots.empty())
            continue;
        const CVec3& lo = h.mesh.m_BoxMin;
        const CVec3& hi = h.mesh.m_BoxMax;
        // The host's box, grown by the pick radius, is a quick plan test before the dots are
        // searched.
        if (m_Cursor.x < lo.x - kPickRadius || m_Cursor.x > hi.x + kPickRadius || m_Cursor.y < lo.y - kPickRadius ||
            m_Cursor.y > hi.y + kPickRadius)
            continue;
        const CVec3 s = FindDotNear(h, m_Cursor, kPickRadius);
        if (IsNone(s))
            continue;
        // A host's dot joins a stroke that has two dots or more, or one whose only dot is that
        // same dot; the last dot is never added twice.
        if (m_LiveDots.size() >= 2 || (m_LiveDots.size() == 1 && m_LiveDots[0] == s)) {
            if (m_LiveDots.back() != s)
                m_LiveDots.push_back(s);
            return true;
        }
    }
    return false;
}

bool CSplineDotUtil::MoveLastDot()
{
    if (m_LiveDots.size() < 2)
        return false;
    // Coming back to the first dot commits the stroke, which CommitTrack then closes.
    if (Within(m_Cursor, m_LiveDots[0], kPickRadius)) {
        CommitTrack();
        return true;
    }
    const CVec3 remembered = m_LiveDots.back();
    m_LiveDots.back() = m_Cursor;
    const CVec3 point = m_Cursor;
    // The last dot is moved to the cursor for the attach test and put back when the test fails.
    if (AttachStroke(m_LiveDots, point))
        return true;
    m_LiveDots.back() = remembered;
    return false;
}

bool CSplineDotUtil::AttachStroke(std::vector<CVec3>& dots, const CVec3& point)
{
    if (dots.size() < 2)
        return false;
    // a is the squared distance to the first dot and c the smallest distance to it or any inner
    // dot; the last dot is left out. While bending, a point far from all of these is refused.
    const float a = dots.front().DistanceSq(point);
    float c = a;
    for (size_t i = 1; i + 1 < dots.size(); ++i)
        c = std::min(c, dots[i].DistanceSq(point));
    if (a > kNearStart * kNearStart && c > kNearInner * kNearInner && (m_BendAngle > kBendOn || m_Bent))
        return false;
    if (MergeIntoHost(dots, point))
        return true;
    // Only a host's own dot list can close here; for the live stroke no host matches, and the
    // result is false.
    for (TrackHost& h : m_Hosts) {
        if (&h.dots != &dots)
            continue;
        if (dots.size() >= 3 && Within(dots.front(), dots.back(), kPickRadius)) {
            h.closed = 1;
            // The last dot is dropped because it lies on the first, so the loop does not repeat
            // its start.
            h.dots.pop_back();
            SettleHost(h);
            MarkEdited(h);
            m_Modified = true;
            return true;
        }
        break;
    }
    return false;
}

void CSplineDotUtil::ExtendStroke()
{
    auto& live = m_LiveDots;
    if (live.empty())
        return;
    // A stroke that continues a host end waits until the cursor has moved kHostEndGap away from
    // that end.
    if (live.size() == 1 && !IsNone(m_AnchorDot) && Dist2D(m_Cursor, live[0]) < kHostEndGap)
        return;

    const CVec3 L = live.back();
    const float r = Dist2D(L, m_Cursor);

    bool removed = false;
    // Back-tracking: while the cursor lies behind the last segment, with v at most len -
    // kBackTrack and the side distance q at most kBackTrackSide, the last dot is removed.
    // Zero-length segments are removed outright.
    while (live.size() >= 2) {
        const CVec3& B = live[live.size() - 2];
        const CVec3& A = live.back();
        const float sx = A.x - B.x, sy = A.y - B.y;
        const float l2 = sx * sx + sy * sy;
        if (!(l2 > 0.000001f)) {
            live.pop_back();
            removed = true;
            continue;
        }
        const float len = std::sqrt(l2);
        const float ux = sx / len, uy = sy / len;
        const float cx = m_Cursor.x - B.x, cy = m_Cursor.y - B.y;
        const float v = cx * ux + cy * uy;
        const float q = std::fabs(cx * uy - cy * ux);
        if (v > len - kBackTrack || q > kBackTrackSide)
            break;
        live.pop_back();
        removed = true;
    }
    // Fewer than two dots left ends the whole edit, pick included. Otherwise the direction follows
    // the new last segment, and this call adds no dots.
    if (removed) {
        if (live.size() < 2)
            ClearLiveEdit();
        else
            SetDirection(live.back() - live[live.size() - 2], true, true);
        return;
    }

    // While bent no dots are added, so the stroke waits for the turn to ease.
    if (m_BendAngle > kBendOn || m_Bent)
        return;

    const size_t n = live.size();
    // With one dot the start counts as infinitely far. The denser spacing is used when the cursor
    // is near the start or any inner dot.
    const float m = n == 1 ? 1e30f : live.front().DistanceSq(m_Cursor);
    float o = m;
    for (size_t i = 1; i + 1 < n; ++i)
        o = std::min(o, live[i].DistanceSq(m_Cursor));
    const bool nearStroke = !(m > kNearStart * kNearStart && o > kNearInner * kNearInner);
    const float spacing = nearStroke ? kSpacingNear : kSpacingFar;

    const float l = live.front().Distance(live.back());
    // The stroke length is measured straight from front to back and capped at kMaxStroke. Example:
    // r of 2.5 spacings gives k=2; dots go 1 and 2 spacings toward the cursor in plan, at half and
    // then all of the height change, and each is then placed on the ground.
    if (l < kMaxStroke && r >= spacing) {
        const int k = std::min(int(r / spacing), int((kMaxStroke - l) / spacing));
        if (k > 0) {
            const float ux = (m_Cursor.x - L.x) / r, uy = (m_Cursor.y - L.y) / r;
            for (int i = 1; i <= k; ++i) {
                const float step = float(i) * spacing;
                live.emplace_back(L.x + ux * step, L.y + uy * step, L.z + (float(i) / float(k)) * (m_Cursor.z - L.z));
                m_Ground.PlaceOnGround(live.back());
            }
        }
    }
    // The last direction is set only once, from the first segment that exists.
    if (IsNone(m_LastDir) && live.size() >= 2)
        SetDirection(live.back() - live[live.size() - 2], true, true);
}

// ---------------------------------------------------------------------------
// Keys

bool CSplineDotUtil::DeletePickedDot()
{
    // With no valid pick nothing happens; a pick whose dot is no longer in the host still clears
    // the edit and gives true.
    if (IsNone(m_PickedDot) || m_PickedHost < 0 || m_PickedHost >= GetHostCount())
        return false;
    TrackHost& h = m_Hosts[size_t(m_PickedHost)];
    const auto it = std::find(h.dots.begin(), h.dots.end(), m_PickedDot);
    if (it != h.dots.end()) {
        h.dots.erase(it);
        MarkEdited(h);
        m_Modified = true;
        const size_t i = size_t(m_PickedHost);
        // A host left with one dot or none is removed, and the hosts around the gap are settled
        // again; otherwise this host is fully settled.
        if (h.dots.size() <= 1) {
            m_Hosts.erase(m_Hosts.begin() + m_PickedHost);
            SettleParted(i);
        } else {
            SettleJoined({i}, true);
        }
    }
    ClearLiveEdit();
    return true;
}

bool CSplineDotUtil::RemovePickedHost()
{
    if (m_PickedHost < 0 || m_PickedHost >= GetHostCount())
        return false;
    m_Hosts.erase(m_Hosts.begin() + m_PickedHost);
    // After the erase this index names the host that moved into the removed one's place.
    SettleParted(size_t(m_PickedHost));
    m_Modified = true;
    ClearLiveEdit();
    return true;
}

bool CSplineDotUtil::SmoothPickedHost()
{
    if (m_PickedHost < 0 || m_PickedHost >= GetHostCount())
        return false;
    TrackHost& h = m_Hosts[size_t(m_PickedHost)];
    // Smoothing uses the same settings as CommitTrack; the joints it changes are settled again.
    Spline::Smooth(h.dots, 192, 0.75f, 5);
    MarkEdited(h);
    SettleJoined({size_t(m_PickedHost)}, true);
    h.curveCache.clear();
    m_Modified = true;
    CVersions::Print(true, "CSplineDot::KeyDown  Optimize size=%d\r\n", int(h.dots.size()));
    return true;
}

// ---------------------------------------------------------------------------
// Committing and merging

void CSplineDotUtil::CommitTrack()
{
    // A stroke of fewer than two dots leaves no host.
    if (m_LiveDots.size() < 2) {
        ClearLiveEdit();
        return;
    }
    std::vector<CVec3> dots = m_LiveDots;
    const bool nearStart = Within(dots.front(), m_Cursor, kPickRadius);
    const bool closing = Within(dots.front(), dots.back(), kPickRadius);
    TrackHost host;
    host.dirty = 1;
    // An open stroke is smoothed and given corner dots. A closed one, with the cursor or the last
    // dot near the first, keeps its dots as drawn, minus a closing last dot that repeats the
    // start.
    if (!nearStart && !closing) {
        std::vector<CVec3> smoothed = dots;
        Spline::Smooth(smoothed, 192, 0.75f, 5);
        CVersions::Print(true, "CSplineDotUtil::CommitTrack Optimize size=%d//%d\r\n", int(smoothed.size()),
                         int(dots.size()));
        host.dots = std::move(smoothed);
        host.closed = 0;
        m_Hosts.push_back(std::move(host));
        AddCornerDots(m_Hosts.back());
    } else {
        if (closing)
            dots.pop_back();
        host.dots = std::move(dots);
        host.closed = 1;
        m_Hosts.push_back(std::move(host));
    }
    SettleHost(m_Hosts.back());
    m_Modified = true;
    ClearLiveEdit();
}

// Puts a dot kSpacingFar along the long straight segment into the first corner of each run of
// corners (first pass) and out of the last corner of each run (second pass), so the spline holds
// the straight up to the bend. Needs four dots or more.
void CSplineDotUtil::AddCornerDots(TrackHost& host)
{
    auto& d = host.dots;
    if (d.size() < 4)
        return;
    auto corner = [&d](size_t k) { return Spline::IsBend(d[k - 1], d[k], d[k + 1]); };
    // The inserted dot lies 192 from one end by construction; allow for rounding.
    const float minGap = kSpacingFar - 0.001f;

    for (size_t k = 2; k + 1 < d.size(); ++k) {
        if (!corner(k) || corner(k - 1))
            continue;
        const CVec3 seg = d[k] - d[k - 1];
        const float len = seg.Length();
        // Only segments longer than kCornerSegment get a dot.
        if (!(len > kCornerSegment))
            continue;
        // Example: d[k-1]=(0,0), d[k]=(1000,0) gives p=(kSpacingFar,0), inserted at k.
        const CVec3 p = d[k - 1] + seg * (kSpacingFar / len);
        if (p.Distance(d[k - 1]) >= minGap && p.Distance(d[k]) >= minGap && p != d[k - 1] && p != d[k]) {
            d.insert(d.begin() + std::ptrdiff_t(k), p);
            ++k; // step over the inserted dot
        }
    }
    for (size_t k = 2; k + 2 < d.size(); ++k) {
        if (!corner(k - 1) || corner(k))
            continue;
        const CVec3 seg = d[k + 1] - d[k];
        const float len = seg.Length();
        if (!(len > kCornerSegment))
            continue;
        const CVec3 p = d[k + 1] - seg * (kSpacingFar / len);
        if (p.Distance(d[k]) >= minGap && p.Distance(d[k + 1]) >= minGap && p != d[k] && p != d[k + 1]) {
            d.insert(d.begin() + std::ptrdiff_t(k + 1), p);
            ++k;
        }
    }
}

// list is either a host's own dots (self) or the live stroke. Each open host is ranked by which
// ends meet at point: 4 for list back to host back, 3 for list back to host front, 2 for list
// front to host back, 1 for front to front. The highest rank wins, the first host on a tie, and 4
// ends the search.
bool CSplineDotUtil::MergeIntoHost(std::vector<CVec3>& list, const CVec3& point)
{
    if (list.empty())
        return false;
    int self = -1;
    for (size_t i = 0; i < m_Hosts.size(); ++i)
        if (&m_Hosts[i].dots == &list)
            self = int(i);

    int best = -1, bestCase = 0;
    const bool lf = Within(list.front(), point, kPickRadius);
    const bool ll = Within(list.back(), point, kPickRadius);
    for (size_t i = 0; i < m_Hosts.size(); ++i) {
        const TrackHost& h = m_Hosts[i];
        if (int(i) == self || h.closed || h.dots.empty())
            continue;
        const bool hf = Within(h.dots.front(), point, kPickRadius);
        const bool hl = Within(h.dots.back(), point, kPickRadius);
        const int cs = (ll && hl) ? 4 : (ll && hf) ? 3 : (lf && hl) ? 2 : (lf && hf) ? 1 : 0;
        if (cs > bestCase) {
            best = int(i);
            bestCase = cs;
            if (cs == 4)
                break;
        }
    }
    if (best < 0)
        return false;

    const std::vector<CVec3>& hd = m_Hosts[size_t(best)].dots;
    std::vector<CVec3> joined;
    joined.reserve(hd.size() + list.size());
    switch (bestCase) {
    // The point takes the place of the meeting dot. Example for case 2: host [A,B,C] and list
    // [X,Y,Z] with X at C give [A,B,point,Y,Z].
    case 4:
        joined = hd;
        joined.back() = point;
        joined.insert(joined.end(), list.rbegin() + 1, list.rend());
        break;
    case 3:
        joined = list;
        joined.back() = point;
        joined.insert(joined.end(), hd.begin() + 1, hd.end());
        break;
    case 2:
        joined = hd;
        joined.back() = point;
        joined.insert(joined.end(), list.begin() + 1, list.end());
        break;
    default:
        // Example: the list reversed without its first dot gives [Z,Y], the host is appended, and
        // the entry at list.size() - 1, which is A, becomes point: [Z,Y,point,B,C].
        joined.assign(list.rbegin(), list.rend() - 1);
        joined.insert(joined.end(), hd.begin(), hd.end());
        joined[list.size() - 1] = point;
        break;
    }
    TrackHost& winner = m_Hosts[size_t(best)];
    winner.dots = std::move(joined);
    SettleHost(winner);
    MarkEdited(winner);
    // The winner was written first. The erase shifts later indices, and from here on list, if it
    // was self, is no longer valid.
    if (self >= 0)
        m_Hosts.erase(m_Hosts.begin() + self); // list is gone from here on
    m_Modified = true;
    ClearLiveEdit();
    return true;
}

// ---------------------------------------------------------------------------
// Chaining and snapping

namespace {

// True when b starts where a ends (in plan), both open with two dots or more.
bool Joins(const TrackHost& a, const TrackHost& b)
{
    if (a.closed || b.closed || a.dots.size() < 2 || b.dots.size() < 2)
        return false;
    // Exact equality in plan; SnapOnto sets a snapped host's front to this very value.
    return a.dots.back().x == b.dots.front().x && a.dots.back().y == b.dots.front().y;
}

// How many of host i's ends are joined to its neighbours in the list.
int JoinedEnds(const std::vector<TrackHost>& hosts, size_t i)
{
    // Gives 0, 1 or 2, by position in the list.
    return int(i > 0 && Joins(hosts[i - 1], hosts[i])) + int(i + 1 < hosts.size() && Joins(hosts[i], hosts[i + 1]));
}

} // namespace

void CSplineDotUtil::ChainHosts()
{
    std::vector<size_t> hosts;
    // Hosts moved or rejoined by the chain, together with every dirty host, are settled again once
    // each.
    ChainHostsImpl(nullptr, &hosts);
    for (size_t i = 0; i < m_Hosts.size(); ++i)
        if (m_Hosts[i].dirty)
            hosts.push_back(i);
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    SettleJoined(hosts, false);
}

void CSplineDotUtil::ChainHostsImpl(std::vector<size_t>* leftOver, std::vector<size_t>* touched)
{
    const size_t count = m_Hosts.size();
    if (count < 2)
        return;
    // The pick is kept so it can follow its host through the reordering.
    const bool hadPick = !IsNone(m_PickedDot) && m_PickedHost >= 0 && m_PickedHost < int(count);
    const CVec3 pickedDot = m_PickedDot;
    const size_t oldPick = size_t(m_PickedHost);

    // Kept by the original index, to find hosts whose joins the chain changed.
    std::vector<uint8_t> joinedBefore(count);
    for (size_t i = 0; i < count; ++i)
        joinedBefore[i] = uint8_t(JoinedEnds(m_Hosts, i));
    std::vector<size_t> origin(count); // the index each host had before the chain
    for (size_t i = 0; i < count; ++i)
        origin[i] = i;
    std::vector<uint8_t> moved(count, 0); // by that index
    size_t chained = 0;                   // hosts in the chain (the others follow it)

    // One chain of the hosts as they lie; true when snapping moved one.
    const auto chainOnce = [&]() {
        // A bitset with one bit per host, for those taken into the chain.
        std::vector<uint32_t> visited((count + 31) / 32, 0);
        auto isVisited = [&](size_t i) { return (visited[i / 32] >> (i % 32)) & 1u; };
        auto mark = [&](size_t i) { visited[i / 32] |= 1u << (i % 32); };

        // the ends hosts may be joined at (open hosts of two dots or more)
        std::vector<CEndpointGrid::End> ends;
        for (size_t i = 0; i < count; ++i) {
            const TrackHost& h = m_Hosts[i];
            if (h.closed || h.dots.size() < 2)
                continue;
            ends.push_back({h.dots.front(), uint32_t(i), false});
            ends.push_back({h.dots.back(), uint32_t(i), true});
        }
        CEndpointGrid grid(std::move(ends));

        // The chain begins at the open end with the smallest x that no other
        // host's end meets (at any where every end is met; the lowest host first,
        // its first dot before its last), its host turned to begin there: a chain
        // begins where it began when it was made, so a set loads as it was saved,
        // and a path the user laid is begun at one of its ends.
        size_t start = 0;
        bool found = false, startAtBack = false, startFree = false;
        float startX = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            const TrackHost& h = m_Hosts[i];
            if (h.closed || h.dots.empty())
                continue;
            for (const bool back : {false, true}) {
                const CVec3& p = back ? h.dots.back() : h.dots.front();
                const bool free = !grid.Met(p, uint32_t(i));
                // Free ends beat met ones, a smaller x beats a larger one among equals, and an
                // exact tie keeps the earlier candidate. With no open host that has dots, host 0
                // starts unturned.
                if (!found || (free && !startFree) || (free == startFree && p.x < startX)) {
                    start = i;
                    startAtBack = back;
                    startX = p.x;
                    startFree = free;
                    found = true;
                }
            }
        }
        if (startAtBack)
            std::reverse(m_Hosts[start].dots.begin(), m_Hosts[start].dots.end());

        std::vector<TrackHost> chain;
        std::vector<size_t> from; // origin of each host of the chain
        chain.reserve(count);
        from.reserve(count);
        bool snapped = false;
        // Taking a host's ends out of the grid stops it from being reached twice.
        grid.RemoveHost(uint32_t(start));
        chain.push_back(std::move(m_Hosts[start]));
        from.push_back(origin[start]);
        mark(start);
        for (;;) {
            if (chain.back().dots.empty())
                break; // an empty host has no end to continue from
            // A host whose end meets the chain's end goes on with the path; else
            // the chain goes on at the nearest end no other host meets (a path's
            // end, so no path is entered half way), else at the nearest end.
            const CVec3 E = chain.back().dots.back();
            uint32_t best = 0;
            bool reversed = false;
            float bestDist = FLT_MAX;
            if (!grid.Nearest(E, best, reversed, bestDist))
                break;
            // Only when no end meets the chain's end exactly is a free end preferred.
            if (bestDist > 0.0f) {
                uint32_t pathEnd = 0;
                bool pathBack = false;
                float d = FLT_MAX;
                if (grid.Nearest(E, pathEnd, pathBack, d, true)) {
                    best = pathEnd;
                    reversed = pathBack;
                }
            }
            grid.RemoveHost(best);
            TrackHost& h = m_Hosts[size_t(best)];
            if (reversed)
                std::reverse(h.dots.begin(), h.dots.end());
            chain.push_back(std::move(h));
            from.push_back(origin[best]);
            mark(size_t(best));
            // snapped at once: the next join is sought from where this host now ends
            if (SnapOnto(chain[chain.size() - 2], chain.back())) {
                moved[from.back()] = 1;
                snapped = true;
            }
        }
        // Hosts never reached, closed ones among them since they have no ends in the grid, follow
        // the chain in their present order.
        chained = chain.size();
        for (size_t i = 0; i < count; ++i)
            if (!isVisited(i)) {
                chain.push_back(std::move(m_Hosts[i]));
                from.push_back(origin[i]);
            }
        m_Hosts = std::move(chain);
        origin = std::move(from);
        return snapped;
    };
    // Snapping moves a host after its place was chosen; the chain is made again
    // from where the hosts then lie (as a load of the saved set makes it) until
    // snapping moves none.
    for (int pass = 0; pass < 4 && chainOnce(); ++pass) {
    }

    // Hosts outside the chain get their original index as mesh number and are reported as left
    // over.
    for (size_t k = chained; k < count; ++k) {
        m_Hosts[k].mesh.m_Number = int(origin[k]);
        if (leftOver)
            leftOver->push_back(k);
    }
    // Touched are the hosts moved by snapping and those whose count of joined ends changed.
    if (touched)
        for (size_t k = 0; k < count; ++k)
            if (moved[origin[k]] || JoinedEnds(m_Hosts, k) != joinedBefore[origin[k]])
                touched->push_back(k);

    if (hadPick) {
        bool repicked = false;
        for (size_t i = 0; i < m_Hosts.size(); ++i) {
            const TrackHost& h = m_Hosts[i];
            // An open host that now ends at the picked dot, perhaps after being turned, takes the
            // pick.
            if (!h.closed && !h.dots.empty() && h.dots.back() == pickedDot) {
                m_PickedHost = int(i);
                m_PickedDot = h.dots.back();
                repicked = true;
                break;
            }
        }
        if (!repicked) // keep naming the same host
            m_PickedHost = int(std::find(origin.begin(), origin.end(), oldPick) - origin.begin());
    }
}

void CSplineDotUtil::SnapHosts()
{
    std::vector<size_t> moved;
    // Pairs are snapped in order, so a host already moved carries its new end on to the next one.
    for (size_t i = 1; i < m_Hosts.size(); ++i)
        if (SnapOnto(m_Hosts[i - 1], m_Hosts[i]))
            moved.push_back(i);
    SettleJoined(moved, false);
}

// Brings cur's start onto prev's end when their gap in plan is within kSnapReach. Up to kSnapMove
// the host is only shifted. Farther off it is also turned about its front, but only when the two
// directions differ by no more than 0.34906584 radians, which is 20 degrees.
bool CSplineDotUtil::SnapOnto(const TrackHost& prev, TrackHost& cur) const
{
    if (prev.closed || cur.closed || prev.dots.size() < 2 || cur.dots.size() < 2)
        return false;
    const CVec3 b = prev.dots.back();
    const CVec3 g = b - cur.dots.front();
    const float g2 = g.x * g.x + g.y * g.y;
    if (g2 > kSnapReach * kSnapReach)
        return false;
    if (g2 <= kSnapMove * kSnapMove) {
        if (IsNone(g))
            return false; // it starts there already
        for (CVec3& d : cur.dots)
            d += g;
    } else {
        CVec3 A, B;
        if (!LastDirection(prev.dots, A) || !FirstDirection(cur.dots, B))
            return false; // no direction to compare
        const float dot = std::clamp(A.Dot(B), -1.0f, 1.0f);
        if (dot < CosRad(0.34906584f))
            return false;
        const float angle = std::acos(dot);
        // A positive cross product means B lies anticlockwise of A, so the host is turned back
        // clockwise to line up with prev.
        const float turn = (A.x * B.y - A.y * B.x) > 0.0f ? -angle : angle;
        const float s = SinRad(turn), c = CosRad(turn);
        const CVec3 pivot = cur.dots.front();
        for (CVec3& d : cur.dots) {
            const float dx = d.x - pivot.x, dy = d.y - pivot.y;
            d.x = pivot.x + dx * c - dy * s + g.x;
            d.y = pivot.y + dx * s + dy * c + g.y;
            d.z += g.z;
        }
    }
    // The front is set exactly to b, height included, so that Joins sees the join.
    cur.dots.front() = b;
    cur.dirty = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Joints

CTrackGround::Joined CSplineDotUtil::JoinedAt(size_t i) const
{
    // front carries the previous host's last segment and back the next host's first; each stays
    // zero when no join is there.
    CTrackGround::Joined joined;
    if (i > 0 && Joins(m_Hosts[i - 1], m_Hosts[i])) {
        const auto& d = m_Hosts[i - 1].dots;
        joined.front = d.back() - d[d.size() - 2];
    }
    if (i + 1 < m_Hosts.size() && Joins(m_Hosts[i], m_Hosts[i + 1])) {
        const auto& d = m_Hosts[i + 1].dots;
        joined.back = d[1] - d[0];
    }
    return joined;
}

void CSplineDotUtil::SettleJoined(const std::vector<size_t>& hosts, bool full)
{
    // Without known ground nothing is settled.
    if (!m_Ground.IsKnown())
        return;
    // A settling that adds dots at a host's end turns its end's chord, which
    // moves the joint's dot on the host joined there: it is settled again, a
    // few times at most, then only placed (placing turns no chord).
    constexpr uint8_t kMostSettles = 4;
    const size_t n = m_Hosts.size();
    std::vector<uint8_t> settles(n, 0), queued(n, 0), fully(n, 0);
    std::deque<size_t> work;
    for (size_t i : hosts)
        if (i < n && !queued[i]) {
            queued[i] = 1;
            // Only the first visit to a listed host may be full; later visits resettle, and after
            // kMostSettles visits the dots are only placed.
            fully[i] = full;
            work.push_back(i);
        }
    while (!work.empty()) {
        const size_t i = work.front();
        work.pop_front();
        queued[i] = 0;
        TrackHost& h = m_Hosts[i];
        const CTrackGround::Joined joined = JoinedAt(i);
        const bool closed = h.closed != 0;
        bool changed;
        if (settles[i] >= kMostSettles)
            changed = m_Ground.PlaceDots(h.dots, closed, joined);
        else if (std::exchange(fully[i], 0))
            changed = m_Ground.Settle(h.dots, closed, joined);
        else
            changed = m_Ground.Resettle(h.dots, closed, joined);
        ++settles[i];
        if (!changed)
            continue;
        h.dirty = 1;
        // For i = 0, i - 1 wraps to the largest size_t and the k < n test drops it. A neighbour is
        // queued only across a joint that is joined.
        for (const size_t k : {i - 1, i + 1})
            if (k < n && !queued[k] && (k < i ? !IsNone(joined.front) : !IsNone(joined.back))) {
                queued[k] = 1;
                work.push_back(k);
            }
    }
}

// Called after the host at this index was removed: the host before the gap and the one now at the
// index are settled again.
void CSplineDotUtil::SettleParted(size_t at)
{
    std::vector<size_t> hosts;
    if (at > 0 && at - 1 < m_Hosts.size())
        hosts.push_back(at - 1);
    if (at < m_Hosts.size())
        hosts.push_back(at);
    SettleJoined(hosts, false);
}
