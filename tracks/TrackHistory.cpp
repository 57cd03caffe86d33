/*
 * Keeps undo steps for a host list by snapshotting each host's dots and closed flag at Begin and
 * comparing them with the list at End. End pairs each current host with an unchanged earlier one,
 * using a hash and then a bitwise comparison. It stores each side of the step as runs of moved
 * hosts plus the shapes only that side has. Undo and Redo pass a step's two sides to Apply, which
 * rebuilds the list from the current hosts, so the list must be exactly as the last step left it.
 * Bound trims the oldest steps by count and by byte total.
 */
#include "tracks/TrackHistory.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "tracks/SplineDot.h"

// Padding would otherwise put unspecified bytes into the hash and the memcmp. Comparing bits also
// means 0.0 and -0.0, or two NaNs with different bits, count as different dots.
static_assert(sizeof(CVec3) == 3 * sizeof(float), "dots are compared and hashed as their bytes");

namespace {

// FNV-1a over the dots' 32-bit words and the closed flag.
uint64_t HashShape(const std::vector<CVec3>& dots, uint8_t closed)
{
    // The closed flag is folded into the starting value and the dot count into the result, so an
    // empty open list and an empty closed list hash apart.
    uint64_t h = 1469598103934665603ull ^ closed;
    const size_t words = dots.size() * 3;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dots.data());
    for (size_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, bytes + i * 4, 4);
        h = (h ^ w) * 1099511628211ull;
    }
    return h ^ dots.size();
}

// Exactly the same dots, bit for bit, and the same closed flag.
bool SameShape(const std::vector<CVec3>& a, uint8_t ca, const std::vector<CVec3>& b, uint8_t cb)
{
    return ca == cb && a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CVec3)) == 0);
}

} // namespace

void CTrackHistory::Begin(const std::vector<TrackHost>& hosts)
{
    // A nested Begin keeps the first snapshot, so the step spans the outer action.
    if (m_Open)
        return;
    m_Open = true;
    m_Begun.resize(hosts.size());
    m_BegunHashes.resize(hosts.size());
    m_BegunMarks.resize(hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i) {
        m_BegunMarks[i] = uint8_t((hosts[i].dirty ? 1 : 0) | (hosts[i].oversized ? 2 : 0));
        m_Begun[i].dots = hosts[i].dots;
        m_Begun[i].closed = hosts[i].closed;
        m_BegunHashes[i] = HashShape(hosts[i].dots, hosts[i].closed);
    }
}

std::vector<TrackHost> CTrackHistory::Begun() const
{
    std::vector<TrackHost> hosts(m_Begun.size());
    for (size_t i = 0; i < m_Begun.size(); ++i) {
        hosts[i].dots = m_Begun[i].dots;
        hosts[i].closed = m_Begun[i].closed;
        hosts[i].dirty = m_BegunMarks[i] & 1;
        hosts[i].oversized = (m_BegunMarks[i] >> 1) & 1;
    }
    return hosts;
}

bool CTrackHistory::End(const std::vector<TrackHost>& hosts)
{
    if (!m_Open)
        return false;
    m_Open = false;
    // The snapshot is moved out and the members emptied first, so the action is closed and no
    // stale snapshot remains on either return path.
    std::vector<Shape> before = std::move(m_Begun);
    std::vector<uint64_t> hb = std::move(m_BegunHashes);
    m_Begun.clear();
    m_BegunHashes.clear();
    m_BegunMarks.clear();
    const size_t nb = before.size(), na = hosts.size();

    std::vector<uint64_t> ha(na);
    for (size_t i = 0; i < na; ++i)
        ha[i] = HashShape(hosts[i].dots, hosts[i].closed);
    std::vector<uint32_t> byHash(nb);
    std::iota(byHash.begin(), byHash.end(), 0u);
    // Ordering by hash, then by index, puts every equal-hash run in index order, so the lookup
    // below takes the earliest unmatched host of a shape.
    std::sort(byHash.begin(), byHash.end(), [&hb](uint32_t a, uint32_t b) { return hb[a] != hb[b] ? hb[a] < hb[b] : a < b; });

    // each host now is matched with an unmatched host of the same shape before,
    // preferring the one after the previous host's match (so runs stay runs)
    std::vector<int64_t> matchA(na, -1), matchB(nb, -1);
    auto same = [&](size_t i, size_t j) {
        return ha[i] == hb[j] && SameShape(hosts[i].dots, hosts[i].closed, before[j].dots, before[j].closed);
    };
    for (size_t i = 0; i < na; ++i) {
        int64_t j = -1;
        // Example: before [A, B, C], now [B, C]. B finds index 1 by hash; C then tries index 2,
        // right after B's match, and takes it, giving matchA [1, 2] and matchB [-1, 0, 1].
        if (i > 0 && matchA[i - 1] >= 0) {
            const size_t next = size_t(matchA[i - 1]) + 1;
            if (next < nb && matchB[next] < 0 && same(i, next))
                j = int64_t(next);
        }
        if (j < 0) {
            // A matching hash is confirmed by same(), which also compares the bits. Matches
            // already taken are skipped, so duplicate shapes pair off one to one in order.
            auto it = std::lower_bound(byHash.begin(), byHash.end(), ha[i],
                                       [&hb](uint32_t k, uint64_t h) { return hb[k] < h; });
            for (; it != byHash.end() && hb[*it] == ha[i]; ++it)
                if (matchB[*it] < 0 && same(i, *it)) {
                    j = *it;
                    break;
                }
        }
        if (j >= 0) {
            matchA[i] = j;
            matchB[size_t(j)] = int64_t(i);
        }
    }
    // Only the shapes decide: a change in the dirty or oversized marks alone makes no step.
    bool unchanged = na == nb;
    for (size_t i = 0; unchanged && i < na; ++i)
        unchanged = matchA[i] == int64_t(i);
    if (unchanged)
        return false;

    Step step;
    step.before.count = nb;
    step.after.count = na;
    // A source index that follows the last moved run extends it; in the example the after side
    // becomes one moved piece {from 1, count 2}.
    auto addMoved = [](Side& side, size_t from) {
        if (!side.layout.empty()) {
            Piece& last = side.layout.back();
            if (!last.stored && size_t(last.from) + last.count == from) {
                ++last.count;
                return;
            }
        }
        side.layout.push_back({uint32_t(from), 1, false});
    };
    // Stored shapes are numbered in push order, so consecutive stored hosts share one piece. In
    // the example the before side is a stored piece for A, then a moved piece {from 0, count 2}.
    auto addStored = [](Side& side, Shape&& shape) {
        const size_t at = side.shapes.size();
        side.shapes.push_back(std::move(shape));
        if (!side.layout.empty()) {
            Piece& last = side.layout.back();
            if (last.stored && size_t(last.from) + last.count == at) {
                ++last.count;
                return;
            }
        }
        side.layout.push_back({uint32_t(at), 1, true});
    };
    for (size_t i = 0; i < na; ++i) {
        if (matchA[i] >= 0)
            addMoved(step.after, size_t(matchA[i]));
        else
            addStored(step.after, Shape{hosts[i].dots, hosts[i].closed});
    }
    for (size_t j = 0; j < nb; ++j) {
        if (matchB[j] >= 0)
            addMoved(step.before, size_t(matchB[j]));
        else
            addStored(step.before, std::move(before[j]));
    }
    // Capacities are counted, the memory the step holds, not sizes.
    step.bytes = sizeof(Step);
    for (const Side* side : {&step.before, &step.after}) {
        step.bytes += side->layout.capacity() * sizeof(Piece) + side->shapes.capacity() * sizeof(Shape);
        for (const Shape& s : side->shapes)
            step.bytes += s.dots.capacity() * sizeof(CVec3);
    }

    // a new step: what could be redone goes
    while (m_Steps.size() > m_Done) {
        m_Bytes -= m_Steps.back().bytes;
        m_Steps.pop_back();
    }
    m_Bytes += step.bytes;
    m_Steps.push_back(std::move(step));
    ++m_Done;
    Bound();
    return true;
}

void CTrackHistory::Bound()
{
    // The oldest steps go first. A single step over kMaxBytes is dropped too, leaving nothing to
    // undo.
    while (!m_Steps.empty() && (m_Steps.size() > kMaxSteps || m_Bytes > kMaxBytes)) {
        m_Bytes -= m_Steps.front().bytes;
        m_Steps.pop_front();
        // Once m_Done is 0, the steps dropped from the front are redoable ones, so the count stays
        // at 0.
        if (m_Done > 0)
            --m_Done;
    }
}

bool CTrackHistory::Apply(const Side& from, const Side& to, std::vector<TrackHost>& hosts)
{
    // Only the length is checked; a list of the right length is rebuilt as if it were from's.
    if (hosts.size() != from.count)
        return false;
    std::vector<TrackHost> out;
    out.reserve(to.count);
    for (const Piece& p : to.layout) {
        // A moved piece's indices point into the current hosts, a stored piece's into to.shapes.
        for (size_t k = p.from; k < size_t(p.from) + p.count; ++k) {
            if (!p.stored) {
                out.push_back(std::move(hosts[k]));
                continue;
            }
            TrackHost h;
            h.dots = to.shapes[k].dots;
            h.closed = to.shapes[k].closed;
            // A rebuilt host has no mesh and is marked dirty; its oversized mark is not set here.
            h.dirty = 1;
            out.push_back(std::move(h));
        }
    }
    hosts = std::move(out); // the hosts not taken go, with their meshes
    return true;
}

bool CTrackHistory::Undo(std::vector<TrackHost>& hosts)
{
    if (m_Open || !CanUndo())
        return false;
    // Step m_Done - 1 is the last one done; undoing it rebuilds its before side from its after
    // side.
    const Step& step = m_Steps[m_Done - 1];
    if (!Apply(step.after, step.before, hosts)) {
        Clear(); // the hosts were changed outside the history
        return false;
    }
    --m_Done;
    return true;
}

bool CTrackHistory::Redo(std::vector<TrackHost>& hosts)
{
    if (m_Open || !CanRedo())
        return false;
    const Step& step = m_Steps[m_Done];
    if (!Apply(step.before, step.after, hosts)) {
        Clear();
        return false;
    }
    ++m_Done;
    return true;
}

void CTrackHistory::Clear()
{
    m_Steps.clear();
    m_Done = 0;
    m_Bytes = 0;
    m_Open = false;
    m_Begun.clear();
    m_BegunHashes.clear();
    m_BegunMarks.clear();
}
