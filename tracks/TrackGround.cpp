#include "tracks/TrackGround.h"

#include <algorithm>
#include <cmath>

#include "foundation/math/Spline.h"

namespace {

constexpr int kPerInterval = 10; // curve points an interval, as meshes and riders make it
constexpr double kBudgetSpan = 100.0; // of a host's length, for one more dot it may get

// Where the curve of one interval comes nearest to the ground and where it
// runs highest over it.
struct Extremes {
    float lowest = std::numeric_limits<float>::infinity();
    float lowArc = 0.0f; // of that point along the interval
    float highest = -std::numeric_limits<float>::infinity();
    float highArc = 0.0f;
    float length = 0.0f;

    bool InBand() const { return !(lowest < CTrackGround::kClearance) && !(highest > CTrackGround::kHighest); }
    // Where to split: the lowest point when it is too low, else the highest.
    float SplitArc() const { return lowest < CTrackGround::kClearance ? lowArc : highArc; }
};

// The curve points of interval i (from dot i to the next): kPerInterval + 1 of
// them, the same as Spline::Generate gives for the whole list.
void IntervalCurve(const std::vector<CVec3>& dots, bool closed, size_t i, CVec3Array& out)
{
    const size_t n = dots.size();
    out.clear();
    if (closed) {
        const CVec3& q = dots[(i + n - 1) % n];
        const CVec3& a = dots[i];
        const CVec3& b = dots[(i + 1) % n];
        const CVec3& r = dots[(i + 2) % n];
        const CVec3 ta = (b - q) * 0.5f;
        const CVec3 tb = (r - a) * 0.5f;
        const float g = 1.0f / float(kPerInterval);
        out.push_back(a);
        for (int j = 1; j <= kPerInterval; ++j)
            out.push_back(Spline::HermiteSegment(a, b, ta, tb, float(j) * g));
        return;
    }
    // An open interval depends on the dots one before and two after it, and on
    // how far it is from either end (up to two intervals): a window of three
    // dots each side gives it exactly.
    const size_t first = i >= 3 ? i - 3 : 0;
    const size_t end = std::min(n, i + 5);
    const CVec3Array window(dots.begin() + std::ptrdiff_t(first), dots.begin() + std::ptrdiff_t(end));
    CVec3Array curve;
    Spline::Generate(curve, window, kPerInterval, false);
    const size_t at = (i - first) * kPerInterval;
    out.assign(curve.begin() + std::ptrdiff_t(at), curve.begin() + std::ptrdiff_t(at + kPerInterval + 1));
}

// Walks the polyline of `count` points every kSampleStep (and at every point),
// calling visit(point, arc) with the arc length so far.
template <class Visit>
float WalkCurve(const CVec3* points, size_t count, Visit&& visit)
{
    float arc = 0.0f;
    if (count == 0)
        return arc;
    visit(points[0], arc);
    for (size_t k = 1; k < count; ++k) {
        const CVec3 a = points[k - 1], b = points[k];
        const float length = a.Distance(b);
        const int steps = std::isfinite(length) ? std::max(1, int(std::ceil(length / CTrackGround::kSampleStep))) : 1;
        for (int s = 1; s <= steps; ++s) {
            const float f = float(s) / float(steps);
            visit(a + (b - a) * f, arc + length * f);
        }
        arc += length;
    }
    return arc;
}

// The point at `arc` along the polyline.
CVec3 PointAt(const CVec3Array& points, float arc)
{
    for (size_t k = 1; k < points.size(); ++k) {
        const float length = points[k - 1].Distance(points[k]);
        if (arc <= length && length > 0.0f)
            return points[k - 1] + (points[k] - points[k - 1]) * (arc / length);
        arc -= length;
    }
    return points.back();
}

float Planar(const CVec3& a, const CVec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// True when p lies over the middle half of the chord from a to b, no further
// from it than half its length (on the ground plane).
bool Between(const CVec3& a, const CVec3& b, const CVec3& p)
{
    const float cx = b.x - a.x, cy = b.y - a.y;
    const float c2 = cx * cx + cy * cy;
    if (!(c2 > 0.0f))
        return false;
    const float px = p.x - a.x, py = p.y - a.y;
    const float t = (px * cx + py * cy) / c2;
    const float side = std::fabs(px * cy - py * cx) / std::sqrt(c2);
    return t >= 0.25f && t <= 0.75f && side <= 0.5f * std::sqrt(c2);
}

} // namespace

float CTrackGround::HeightAt(float x, float y) const
{
    return m_Height ? m_Height(x, y) : std::numeric_limits<float>::quiet_NaN();
}

bool CTrackGround::PlaceDot(CVec3& dot) const
{
    const float h = HeightAt(dot.x, dot.y);
    if (!std::isfinite(h))
        return false;
    const float z = h + m_Lift;
    if (dot.z == z)
        return false;
    dot.z = z;
    return true;
}

bool CTrackGround::PlaceDots(std::vector<CVec3>& dots) const
{
    bool moved = false;
    if (!IsKnown())
        return moved;
    for (CVec3& d : dots)
        moved = PlaceDot(d) || moved;
    return moved;
}

bool CTrackGround::Settle(std::vector<CVec3>& dots, bool closed) const
{
    bool changed = PlaceDots(dots);
    if (!IsKnown() || dots.size() < 2)
        return changed;

    auto extremes = [this](const CVec3* points, size_t count) {
        Extremes e;
        e.length = WalkCurve(points, count, [&](const CVec3& p, float arc) {
            const float h = HeightAt(p.x, p.y);
            if (!std::isfinite(h))
                return;
            const float over = p.z - h;
            if (over < e.lowest) {
                e.lowest = over;
                e.lowArc = arc;
            }
            if (over > e.highest) {
                e.highest = over;
                e.highArc = arc;
            }
        });
        return e;
    };

    // First the whole curve at once, to find the intervals out of the band.
    size_t intervals = closed ? dots.size() : dots.size() - 1;
    std::vector<char> suspect(intervals, 0);
    bool any = false;
    {
        CVec3Array curve;
        Spline::Generate(curve, dots, kPerInterval, closed);
        for (size_t i = 0; i < intervals; ++i) {
            suspect[i] = !extremes(curve.data() + i * kPerInterval, kPerInterval + 1).InBand();
            any = any || suspect[i];
        }
    }

    // Then split each such interval where it comes nearest (or, when it only
    // runs too high, where it is highest), with a dot on the ground, until none
    // is out of the band or it is too short to split. A new dot bends the
    // curve of the intervals up to two either side of it: they are looked at
    // again. A curve that will not keep in the band however it is split (dots
    // that double back on themselves) gets no more dots than this: half its
    // count and 64, and one for every kBudgetSpan of its length on the ground.
    double reach = 0.0;
    for (size_t i = 0; i < intervals; ++i)
        reach += Planar(dots[i], dots[(i + 1) % dots.size()]);
    const double extra = std::isfinite(reach) ? std::min(reach / kBudgetSpan, 1e7) : 0.0;
    size_t budget = dots.size() / 2 + 64 + size_t(extra);
    CVec3Array points;
    while (any && budget > 0) {
        any = false;
        for (size_t i = intervals; i-- > 0 && budget > 0;) {
            if (!suspect[i])
                continue;
            suspect[i] = 0;
            IntervalCurve(dots, closed, i, points);
            const Extremes out = extremes(points.data(), points.size());
            if (out.InBand())
                continue;
            const size_t n = dots.size();
            CVec3 split;
            if (Planar(dots[i], dots[(i + 1) % n]) >= kShortest) {
                // where it is furthest out, when that lies well between the two
                // dots; a curve that swings out past them is mended half way
                const CVec3& a = dots[i];
                const CVec3& b = dots[(i + 1) % n];
                split = PointAt(points, std::clamp(out.SplitArc(), 0.25f * out.length, 0.75f * out.length));
                if (!Between(a, b, split))
                    split = (a + b) * 0.5f;
            } else {
                // too short to split: it swings out because a neighbour is much
                // longer, and that one is split half way
                const bool hasBefore = closed || i > 0, hasAfter = closed || i + 2 < n;
                const float before = hasBefore ? Planar(dots[(i + n - 1) % n], dots[i]) : 0.0f;
                const float after = hasAfter ? Planar(dots[(i + 1) % n], dots[(i + 2) % n]) : 0.0f;
                if (std::max(before, after) < 2.0f * kShortest)
                    continue;
                if (before >= after)
                    i = (i + n - 1) % n;
                else
                    i = (i + 1) % n;
                split = (dots[i] + dots[(i + 1) % n]) * 0.5f;
            }
            const float h = HeightAt(split.x, split.y);
            if (!std::isfinite(h))
                continue;
            split.z = h + m_Lift;
            dots.insert(dots.begin() + std::ptrdiff_t(i + 1), split);
            suspect.insert(suspect.begin() + std::ptrdiff_t(i + 1), 1);
            ++intervals;
            --budget;
            changed = true;
            for (long k = long(i) - 2; k <= long(i) + 3; ++k) {
                const long wrapped = closed ? (k + long(intervals)) % long(intervals) : k;
                if (wrapped >= 0 && wrapped < long(intervals))
                    suspect[size_t(wrapped)] = 1;
            }
            any = true;
            i = std::min(i + 4, intervals); // the loop steps back to i + 3
        }
    }
    return changed;
}

CurveClearance CTrackGround::Measure(const std::vector<CVec3>& dots, bool closed) const
{
    CurveClearance out;
    if (!IsKnown() || dots.size() < 2)
        return out;
    CVec3Array curve;
    Spline::Generate(curve, dots, kPerInterval, closed);
    WalkCurve(curve.data(), curve.size(), [&](const CVec3& p, float) {
        const float h = HeightAt(p.x, p.y);
        if (!std::isfinite(h))
            return;
        out.lowest = std::min(out.lowest, p.z - h);
        out.highest = std::max(out.highest, p.z - h);
        ++out.samples;
    });
    return out;
}
