/*
 * Indexes the plan positions of host ends in a uniform grid kept as a counting-sorted cell table,
 * so nearest-end and coincidence queries look only at cells near the query. The constructor drops
 * non-finite ends and sizes the per-host removal flags, then Rebuild buckets the ends. RemoveHost
 * only flags a host; Met and Nearest skip flagged ends until so few stay live that Rebuild
 * compacts the list and resizes the grid. Nearest scans square rings of cells outward from the
 * query's cell, stops once no farther ring can hold a closer end, and adds its work to a
 * per-thread probe count.
 */
#include "tracks/EndpointGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

bool Finite(const CVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Distance in the ground plane only; z is ignored, so ends stacked at different heights are at
// distance 0.
float PlanDistance(const CVec3& a, const CVec3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

CEndpointGrid::CEndpointGrid(std::vector<End> ends)
{
    // m_Removed is indexed by host number, so it is sized by the largest host number plus one; it
    // is counted before non-finite ends are dropped, so every host given gets a flag.
    uint32_t hosts = 0;
    for (const End& e : ends)
        hosts = std::max(hosts, e.host + 1);
    m_Removed.assign(hosts, 0);
    // an end that is not finite is never nearest to anything
    ends.erase(std::remove_if(ends.begin(), ends.end(), [](const End& e) { return !Finite(e.point); }), ends.end());
    m_Ends = std::move(ends);
    Rebuild();
}

// held to the grid before it becomes an int: a point far off the grid is
// more cells away than an int holds
int CEndpointGrid::CellX(double x) const
{
    return int(std::clamp(std::floor((x - m_MinX) / m_Cell), 0.0, double(m_Width - 1)));
}

int CEndpointGrid::CellY(double y) const
{
    return int(std::clamp(std::floor((y - m_MinY) / m_Cell), 0.0, double(m_Height - 1)));
}

void CEndpointGrid::Rebuild()
{
    // Ends of flagged hosts stay in m_Ends between rebuilds; they are compacted out here, and
    // m_Live restarts as the exact count.
    m_Ends.erase(std::remove_if(m_Ends.begin(), m_Ends.end(), [&](const End& e) { return m_Removed[e.host] != 0; }),
                 m_Ends.end());
    m_Live = m_Ends.size();
    // n is at least 1 so the divisions below never divide by zero; an empty set gets a 1 by 1
    // grid.
    const size_t n = std::max<size_t>(m_Ends.size(), 1);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < m_Ends.size(); ++i) {
        const double x = m_Ends[i].point.x, y = m_Ends[i].point.y;
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double ex = maxX - minX, ey = maxY - minY;
    // about one end per cell; a long thin set gets cells along its length
    double cell = std::sqrt(ex * ey / double(n));
    cell = std::max({cell, std::max(ex, ey) / double(n), 1e-3});
    m_MinX = minX;
    m_MinY = minY;
    m_Cell = cell;
    // The +1 makes room for the cell holding the largest coordinate, whose index is ex / cell.
    m_Width = int(std::min(ex / cell, double(n)) + 1);
    m_Height = int(std::min(ey / cell, double(n)) + 1);
    const size_t cells = size_t(m_Width) * size_t(m_Height);
    // Counting sort: each end counts one slot ahead of its cell, the prefix sum turns counts into
    // start offsets, and cell c's ends then sit in m_CellEnds from m_CellStart[c] up to
    // m_CellStart[c + 1].
    m_CellStart.assign(cells + 1, 0);
    for (const End& e : m_Ends)
        ++m_CellStart[size_t(CellY(e.point.y)) * size_t(m_Width) + size_t(CellX(e.point.x)) + 1];
    for (size_t c = 0; c < cells; ++c)
        m_CellStart[c + 1] += m_CellStart[c];
    m_CellEnds.assign(m_Ends.size(), 0);
    // Each cell's next free slot; within a cell, ends keep their m_Ends order.
    std::vector<uint32_t> fill(m_CellStart.begin(), m_CellStart.end() - 1);
    for (uint32_t i = 0; i < uint32_t(m_Ends.size()); ++i) {
        const End& e = m_Ends[i];
        m_CellEnds[fill[size_t(CellY(e.point.y)) * size_t(m_Width) + size_t(CellX(e.point.x))]++] = i;
    }
}

void CEndpointGrid::RemoveHost(uint32_t host)
{
    // Unknown hosts and repeat removals are ignored, so the live count drops once per host.
    if (host >= m_Removed.size() || m_Removed[host])
        return;
    m_Removed[host] = 1;
    // a host has two ends (fewer when one was not finite: the count only steers
    // when to rebuild)
    m_Live = m_Live > 2 ? m_Live - 2 : 0;
    // Rebuilds once fewer than a quarter of the stored ends are live and more than 64 are stored:
    // with 100 stored, removing 38 hosts leaves 24, and 96 < 100. Until then removed ends still
    // sit in cells and are skipped.
    if (m_Live * 4 < m_Ends.size() && m_Ends.size() > 64)
        Rebuild();
}

thread_local uint64_t CEndpointGrid::s_Probes = 0;

bool CEndpointGrid::Met(const CVec3& p, uint32_t host) const
{
    if (!Finite(p) || m_Ends.empty())
        return false;
    // An end with exactly p's x and y maps to p's cell, so that one cell is enough; the match is
    // exact equality, with no tolerance.
    const size_t c = size_t(CellY(p.y)) * size_t(m_Width) + size_t(CellX(p.x));
    for (uint32_t k = m_CellStart[c]; k < m_CellStart[c + 1]; ++k) {
        const End& e = m_Ends[m_CellEnds[k]];
        if (e.host != host && !m_Removed[e.host] && e.point.x == p.x && e.point.y == p.y)
            return true;
    }
    return false;
}

bool CEndpointGrid::Nearest(const CVec3& from, uint32_t& host, bool& back, float& distance, bool freeOnly) const
{
    if (!Finite(from) || m_Ends.empty())
        return false;
    float best = FLT_MAX;
    bool found = false;
    auto consider = [&](const End& e) {
        if (m_Removed[e.host])
            return;
        const float d = PlanDistance(e.point, from);
        // Passes only an end that beats best, or ties it and wins on lower host, then on being the
        // first dot; host and back hold the current winner once found. Met runs only for such a
        // candidate, so losing ends skip it.
        if (!(d < best || (found && d == best && (e.host < host || (e.host == host && !e.back && back)))))
            return;
        if (!freeOnly || !Met(e.point, e.host)) {
            best = d;
            host = e.host;
            back = e.back;
            found = true;
        }
    };
    uint64_t probes = 0;
    const int cx = CellX(from.x), cy = CellY(from.y);
    // Enough rings to reach the grid edge farthest from the start cell, so a scan that never
    // breaks covers every cell.
    const int rings = std::max({cx, cy, m_Width - 1 - cx, m_Height - 1 - cy});
    for (int r = 0; r <= rings; ++r) {
        // every end in ring r lies at least (r - 1) cells away across x or y
        if (found && r >= 2 && double(r - 1) * m_Cell > double(best) * (1.0 + 1e-5))
            break;
        const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        for (int y = std::max(y0, 0); y <= std::min(y1, m_Height - 1); ++y) {
            const bool edgeRow = y == y0 || y == y1;
            // Top and bottom rows of the ring are walked whole; inner rows visit only the side
            // cells x0 and x1 by stepping 2r. For r = 0 the step is 1 and the single cell is
            // visited once.
            const int step = edgeRow ? 1 : std::max(x1 - x0, 1);
            for (int x = x0; x <= x1; x += step) {
                if (x < 0 || x >= m_Width)
                    continue;
                const size_t c = size_t(y) * size_t(m_Width) + size_t(x);
                // Each visited cell counts 1 plus its stored ends, removed ones included.
                probes += 1 + (m_CellStart[c + 1] - m_CellStart[c]);
                for (uint32_t k = m_CellStart[c]; k < m_CellStart[c + 1]; ++k)
                    consider(m_Ends[m_CellEnds[k]]);
            }
        }
    }
    s_Probes += probes;
    // FLT_MAX when nothing was found; host and back are then left as the caller passed them.
    distance = best;
    return found;
}
