// Picking the ground under the pointer: the pointer's ray walked through the grid
// cells it crosses, within the band of ground heights, and met with each cell's
// bilinear patch.
#include "engine/terrain/GLterrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// q(s) = a s^2 + b s + c: the ray's height over the lifted ground along one piece
// of the ray, s counted from the piece's start.
struct Quadratic {
    double a = 0.0, b = 0.0, c = 0.0;
    double At(double s) const { return (a * s + b) * s + c; }
};

// Follows the ray over [0, length] of one piece; `over` tells whether the ray was
// over the ground up to where the piece starts, and is brought to its end. True,
// with s, where the ray first goes from over the ground to on or under it (q <= tol).
bool Enter(const Quadratic& q, double length, double tol, bool& over, double& s)
{
    if (q.c > tol) {
        over = true;
    } else if (over) { // the ground jumps up where the piece starts (a face under the grid's edge)
        s = 0.0;
        return true;
    }
    // split at the extremum, so each part is monotone
    double ends[2] = {length, length};
    int parts = 1;
    if (q.a != 0.0) {
        const double v = -q.b / (2.0 * q.a);
        if (v > 0.0 && v < length) {
            ends[0] = v;
            parts = 2;
        }
    }
    double from = 0.0;
    for (int k = 0; k < parts; ++k) {
        const double to = ends[k];
        if (q.At(to) > tol) {
            over = true; // out of the ground by `to` at the latest, and still out there
        } else if (over) {
            double lo = from, hi = to;
            if (q.At(lo) <= tol)
                hi = lo;
            for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
                const double mid = 0.5 * (lo + hi);
                if (mid <= lo || mid >= hi)
                    break;
                (q.At(mid) > tol ? lo : hi) = mid;
            }
            s = hi;
            return true;
        }
        from = to;
    }
    return false;
}

} // namespace

void CGLterrain::GetHeightBand(float& low, float& high) const
{
    if (!m_bandKnown) {
        float lo = m_minHeight, hi = m_minHeight; // the ground outside the grid
        for (int64_t k = 0; k < m_count; ++k) {
            const float z = m_vertices[k].z;
            if (z < lo)
                lo = z;
            if (z > hi)
                hi = z;
        }
        m_bandLow = lo;
        m_bandHigh = hi;
        m_bandKnown = true;
    }
    low = m_bandLow;
    high = m_bandHigh;
}

bool CGLterrain::PickGround(const GLPoint& mouse, const double modelView[16], const double projection[16],
                            const int viewport[4], double lift, CVec3& out) const
{
    if (!m_vertices || m_width < 2 || m_height < 2 || !(m_cellSize > 0.0f) || !std::isfinite(lift))
        return false;
    const double winX = mouse.x, winY = double(viewport[3]) - double(mouse.y);
    double p0[3], p1[3];
    if (!CGLview::UnProjectD(winX, winY, 0.0, modelView, projection, viewport, &p0[0], &p0[1], &p0[2]) ||
        !CGLview::UnProjectD(winX, winY, 1.0, modelView, projection, viewport, &p1[0], &p1[1], &p1[2]))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p0[i]) || !std::isfinite(p1[i]))
            return false;

    const int W = m_width, H = m_height;
    const double cell = m_cellSize;
    // the ray from the near plane (t = 0) to the far plane (t = 1), x and y in grid units
    const double ax = p0[0] / cell + double(W / 2), bx = (p1[0] - p0[0]) / cell;
    const double ay = p0[1] / cell + double(H / 2), by = (p1[1] - p0[1]) / cell;
    const double az = p0[2], bz = p1[2] - p0[2];

    float bandLow = 0.0f, bandHigh = 0.0f;
    GetHeightBand(bandLow, bandHigh);
    const double scale = 1.0 + std::max({std::fabs(bandLow + lift), std::fabs(bandHigh + lift), cell});
    const double tol = 1e-9 * scale;      // on or under the ground within rounding
    const double faceTol = 1e-4 * scale;  // deeper at the first contact: a jump of the ground
    const double zLow = bandLow + lift - 2.0 * tol, zHigh = bandHigh + lift + 2.0 * tol;

    // the part of the ray within the band
    double t0 = 0.0, t1 = 1.0;
    bool over = false;
    if (bz == 0.0) {
        if (az > zHigh || az < zLow)
            return false;
    } else {
        const double tHigh = (zHigh - az) / bz, tLow = (zLow - az) / bz;
        t0 = std::max(t0, std::min(tHigh, tLow));
        t1 = std::min(t1, std::max(tHigh, tLow));
        over = bz < 0.0 && tHigh > 0.0; // came down from over all the ground
    }
    if (!(t0 <= t1))
        return false;

    // the part within the grid (GetHeightAt's grid, edges included)
    double g0 = -std::numeric_limits<double>::infinity(), g1 = std::numeric_limits<double>::infinity();
    auto slab = [&g0, &g1](double a, double b, double hi) {
        if (b == 0.0) {
            if (!(a >= 0.0 && a <= hi)) {
                g0 = std::numeric_limits<double>::infinity(); // never inside
                g1 = -g0;
            }
            return;
        }
        const double u = (0.0 - a) / b, v = (hi - a) / b;
        g0 = std::max(g0, std::min(u, v));
        g1 = std::min(g1, std::max(u, v));
    };
    slab(ax, bx, double(W - 1));
    slab(ay, by, double(H - 1));

    const CVec3* V = m_vertices;
    double hit = -1.0, depth = 0.0; // where the ray enters, and its height over the ground there
    auto outside = [&](double from, double to) {
        Quadratic q;
        q.b = bz;
        q.c = az + bz * from - (double(m_minHeight) + lift);
        double s = 0.0;
        if (Enter(q, to - from, tol, over, s)) {
            hit = from + s;
            depth = q.At(s);
        }
    };
    // cell after cell, from where the ray's piece starts to where it ends
    auto inside = [&](double from, double to) {
        const double inf = std::numeric_limits<double>::infinity();
        auto nextLine = [](double a, double b, double t, double& k) {
            if (b == 0.0)
                return std::numeric_limits<double>::infinity();
            k = b > 0.0 ? std::floor(a + b * t) + 1.0 : std::ceil(a + b * t) - 1.0;
            return (k - a) / b;
        };
        double kx = 0.0, ky = 0.0;
        double tx = nextLine(ax, bx, from, kx), ty = nextLine(ay, by, from, ky);
        double t = from;
        for (;;) {
            const double tn = std::min({tx, ty, to});
            const double tm = 0.5 * (t + tn);
            const int ix = std::clamp(int(std::floor(ax + bx * tm)), 0, W - 2);
            const int iy = std::clamp(int(std::floor(ay + by * tm)), 0, H - 2);
            const CVec3* r0 = V + int64_t(iy) * W + ix;
            const CVec3* r1 = r0 + W;
            const double h00 = r0[0].z, h10 = r0[1].z, h01 = r1[0].z, h11 = r1[1].z;
            const double zt = az + bz * t, zn = az + bz * tn;
            if (!over || std::min(zt, zn) - lift <= std::max({h00, h10, h01, h11}) + tol) {
                // h = h00 + e1 fx + e2 fy + e3 fx fy along fx = fx0 + bx s, fy = fy0 + by s
                const double fx0 = ax + bx * t - ix, fy0 = ay + by * t - iy;
                const double e1 = h10 - h00, e2 = h01 - h00, e3 = h00 - h10 - h01 + h11;
                Quadratic q;
                q.a = -e3 * bx * by;
                q.b = bz - (e1 * bx + e2 * by + e3 * (fx0 * by + fy0 * bx));
                q.c = zt - lift - (h00 + e1 * fx0 + e2 * fy0 + e3 * fx0 * fy0);
                double s = 0.0;
                if (Enter(q, tn - t, tol, over, s)) {
                    hit = t + s;
                    depth = q.At(s);
                    return;
                }
            }
            if (tn >= to)
                return;
            t = tn;
            if (tn == tx)
                tx = tx == inf ? inf : (kx += (bx > 0.0 ? 1.0 : -1.0), (kx - ax) / bx);
            if (tn == ty)
                ty = ty == inf ? inf : (ky += (by > 0.0 ? 1.0 : -1.0), (ky - ay) / by);
        }
    };

    const double in0 = std::max(t0, g0), in1 = std::min(t1, g1);
    if (!(in0 <= in1)) {
        outside(t0, t1);
    } else {
        if (t0 < in0)
            outside(t0, in0);
        if (hit < 0.0)
            inside(in0, in1);
        if (hit < 0.0 && in1 < t1)
            outside(in1, t1);
    }
    // deep under the ground at the first contact: the ray met a face where the
    // ground jumps (under the grid's edge), which holds no point of the ray
    if (hit < 0.0 || depth < -faceTol)
        return false;
    const CVec3 p(float(p0[0] + (p1[0] - p0[0]) * hit), float(p0[1] + (p1[1] - p0[1]) * hit), 0.0f);
    const float z = GetHeightAt(p) + float(lift);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(z))
        return false;
    out = CVec3(p.x, p.y, z);
    return true;
}
