#include "tracks/TrackGround.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "foundation/math/Spline.h"

namespace {

constexpr int kPerInterval = 10;      // curve points an interval, as meshes and riders make it
constexpr double kBudgetSpan = 100.0; // of a host's length, for one more dot it may get
constexpr size_t kBudgetBase = 64;
constexpr int kAcross = 5;            // ground samples across the bed's top: its edges, middle and quarters
constexpr float kMostSteps = float(1 << 20); // samples of one curve segment (only a damaged file's are longer)
constexpr int kMostSweeps = 64;
constexpr float kAcrossStep = 2.0f * CTrackGround::kBedHalf / float(kAcross - 1);

// What Settle does with an interval in its next sweep.
enum Mark : uint8_t { kFine, kSuspect, kHalve };

// Where the bed under the curve of one interval comes nearest to the ground
// and where it runs highest over it.
struct Extremes {
    float lowest = std::numeric_limits<float>::infinity();
    float lowArc = 0.0f; // of that point along the interval
    float highest = -std::numeric_limits<float>::infinity();
    float highArc = 0.0f;
    float length = 0.0f;

    bool InBand() const { return !(lowest < 0.0f) && !(highest > CTrackGround::kHighest); }
    // Where to split: the lowest point when it is too low, else the highest.
    float SplitArc() const { return lowest < 0.0f ? lowArc : highArc; }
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

// Walks the polyline of `count` points every kSampleStep (its first point, then
// each segment's points after its start), calling visit(point, arc, sx, sy)
// with the arc length so far and the segment's unit side vector on the ground
// (the last one that has a direction); visit returns false to stop. Returns the
// length walked.
template <class Visit>
float WalkCurve(const CVec3* points, size_t count, Visit&& visit)
{
    float arc = 0.0f;
    float sx = 0.0f, sy = 1.0f;
    for (size_t k = 1; k < count; ++k) {
        const CVec3 a = points[k - 1], b = points[k];
        const float length = a.Distance(b);
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float planar = std::sqrt(dx * dx + dy * dy);
        if (planar > 1e-6f && std::isfinite(planar)) {
            sx = -dy / planar;
            sy = dx / planar;
        }
        if (k == 1 && !visit(a, 0.0f, sx, sy))
            return arc;
        const int steps =
            std::isfinite(length) ? int(std::clamp(std::ceil(length / CTrackGround::kSampleStep), 1.0f, kMostSteps)) : 1;
        for (int s = 1; s <= steps; ++s) {
            const float f = float(s) / float(steps);
            if (!visit(a + (b - a) * f, arc + length * f, sx, sy))
                return arc;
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

float Planar(const CVec3& a, const CVec3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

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

float CTrackGround::HighestAcross(const CVec3& p, float sx, float sy) const
{
    float highest = std::numeric_limits<float>::quiet_NaN();
    for (int j = 0; j < kAcross; ++j) {
        const float across = -kBedHalf + kAcrossStep * float(j);
        const float h = HeightAt(p.x + sx * across, p.y + sy * across);
        if (h > highest || !(highest == highest))
            highest = h;
    }
    return highest;
}

float CTrackGround::HighestAround(float x, float y) const
{
    // the centre, 8 points 30 from it and 16 on the rim
    struct Ring {
        std::array<float, 16> c, s;
    };
    static const Ring ring = [] {
        Ring r{};
        for (int k = 0; k < 16; ++k) {
            const double a = double(k) * 2.0 * M_PI / 16.0;
            r.c[size_t(k)] = float(std::cos(a));
            r.s[size_t(k)] = float(std::sin(a));
        }
        return r;
    }();
    float highest = HeightAt(x, y);
    const auto take = [&highest](float h) {
        if (h > highest || !(highest == highest))
            highest = h;
    };
    for (size_t k = 0; k < 16; ++k) {
        if (k % 2 == 0)
            take(HeightAt(x + 30.0f * ring.c[k], y + 30.0f * ring.s[k]));
        take(HeightAt(x + kBedHalf * ring.c[k], y + kBedHalf * ring.s[k]));
    }
    return highest;
}

std::array<CVec3, 3> CTrackGround::Along(const std::vector<CVec3>& dots, size_t i, bool closed)
{
    const size_t n = dots.size();
    if (n < 2 || i >= n)
        return {};
    const size_t prev = closed ? (i + n - 1) % n : (i > 0 ? i - 1 : i);
    const size_t next = closed ? (i + 1) % n : (i + 1 < n ? i + 1 : i);
    return {dots[next] - dots[prev], dots[i] - dots[prev], dots[next] - dots[i]};
}

bool CTrackGround::PlaceDot(CVec3& dot, const std::vector<CVec3>& dots, size_t i, bool closed,
                            const Joined& joined) const
{
    const std::array<CVec3, 3> along = Along(dots, i, closed);
    const bool first = i == 0, last = i + 1 >= dots.size();
    if (!closed && (first || last)) {
        // an open list's end may be another's start: every way round, as long
        // as the bed's top stays in the band along the track and along a track
        // joined there
        float z = DotHeight(dot, nullptr, 0);
        if (!std::isfinite(z))
            return false;
        CVec3 tracks[3] = {along[0]};
        size_t count = 1;
        if (first)
            tracks[count++] = joined.front;
        if (last)
            tracks[count++] = joined.back;
        float most = std::numeric_limits<float>::infinity(), least = HeightAt(dot.x, dot.y) + m_Lift;
        for (size_t k = 0; k < count; ++k) {
            const float length = Planar(CVec3(), tracks[k]);
            if (!(length > 1e-6f) || !std::isfinite(length))
                continue;
            const float across = HighestAcross(dot, -tracks[k].y / length, tracks[k].x / length);
            most = std::min(most, across + kBedDepth + kHighest - kDotMargin);
            least = std::max(least, across + kBedDepth + kDotMargin);
        }
        if (z > most)
            z = std::max(most, least);
        if (dot.z == z)
            return false;
        dot.z = z;
        return true;
    }
    // where the track turns sharply its curve runs every way round the dot
    const CVec3 &in = along[1], &out = along[2];
    const float turn = in.x * out.x + in.y * out.y, lengths = Planar(CVec3(), in) * Planar(CVec3(), out);
    if (turn < 0.7f * lengths)
        return PlaceDot(dot, nullptr, 0);
    // where it runs (nearly) straight on, the chord alone
    return PlaceDot(dot, along.data(), turn > 0.999f * lengths ? 1 : along.size());
}

float CTrackGround::DotHeight(const CVec3& dot, const CVec3* along, size_t count) const
{
    const float h = HeightAt(dot.x, dot.y);
    if (!std::isfinite(h))
        return h;
    float z = h + m_Lift;
    float highest = std::numeric_limits<float>::quiet_NaN();
    for (size_t k = 0; k < count; ++k) {
        const float length = Planar(CVec3(), along[k]);
        if (!(length > 1e-6f) || !std::isfinite(length))
            continue;
        const float g = HighestAcross(dot, -along[k].y / length, along[k].x / length);
        if (g > highest || !(highest == highest))
            highest = g;
    }
    if (!(highest == highest))
        highest = HighestAround(dot.x, dot.y);
    if (std::isfinite(highest))
        z = std::max(z, highest + kBedDepth + kDotMargin);
    return z;
}

bool CTrackGround::PlaceDot(CVec3& dot, const CVec3* along, size_t count) const
{
    const float z = DotHeight(dot, along, count);
    if (!std::isfinite(z) || dot.z == z)
        return false;
    dot.z = z;
    return true;
}

bool CTrackGround::PlaceOnGround(CVec3& dot) const
{
    const float h = HeightAt(dot.x, dot.y);
    if (!std::isfinite(h) || dot.z == h + m_Lift)
        return false;
    dot.z = h + m_Lift;
    return true;
}

bool CTrackGround::PlaceDots(std::vector<CVec3>& dots, bool closed, const Joined& joined) const
{
    bool moved = false;
    if (!IsKnown())
        return moved;
    for (size_t i = 0; i < dots.size(); ++i)
        moved = PlaceDot(dots[i], dots, i, closed, joined) || moved;
    return moved;
}

size_t CTrackGround::AddedCap(const std::vector<CVec3>& dots, bool closed)
{
    const size_t n = dots.size();
    if (n < 2)
        return 0;
    double reach = 0.0;
    for (size_t i = 0; i + 1 < n; ++i)
        reach += Planar(dots[i], dots[i + 1]);
    if (closed)
        reach += Planar(dots[n - 1], dots[0]);
    const double extra = std::isfinite(reach) ? std::min(reach / kBudgetSpan, double(kMostAdded)) : 0.0;
    return std::min(n / 2 + kBudgetBase + size_t(extra), kMostAdded);
}

bool CTrackGround::Settle(std::vector<CVec3>& dots, bool closed, const Joined& joined) const
{
    const bool placed = PlaceDots(dots, closed, joined);
    return AddDots(dots, closed, joined) || placed;
}

bool CTrackGround::Resettle(std::vector<CVec3>& dots, bool closed, const Joined& joined) const
{
    if (!PlaceDots(dots, closed, joined))
        return false;
    AddDots(dots, closed, joined);
    return true;
}

bool CTrackGround::AddDots(std::vector<CVec3>& dots, bool closed, const Joined& joined) const
{
    bool changed = false;
    if (!IsKnown() || dots.size() < 2)
        return changed;

    // The bed under the curve of `count` points against the band; with `stop`,
    // only until a point out of it.
    auto band = [this](const CVec3* points, size_t count, bool stop) {
        Extremes e;
        e.length = WalkCurve(points, count, [&](const CVec3& p, float arc, float sx, float sy) {
            const float over = p.z - kBedDepth - HighestAcross(p, sx, sy);
            if (!std::isfinite(over))
                return true;
            if (over < e.lowest) {
                e.lowest = over;
                e.lowArc = arc;
            }
            if (over > e.highest) {
                e.highest = over;
                e.highArc = arc;
            }
            return !stop || e.InBand();
        });
        return e;
    };

    // First the whole curve at once, to find the intervals out of the band; a
    // long one is looked at by the sweeps, and only while dots may be added.
    size_t intervals = closed ? dots.size() : dots.size() - 1;
    std::vector<uint8_t> mark(intervals, kFine);
    bool any = false;
    {
        CVec3Array curve;
        Spline::Generate(curve, dots, kPerInterval, closed);
        for (size_t i = 0; i < intervals; ++i)
            if (Planar(dots[i], dots[(i + 1) % dots.size()]) >= 2.0f * kEvenSpacing ||
                !band(curve.data() + i * kPerInterval, kPerInterval + 1, true).InBand()) {
                mark[i] = kSuspect;
                any = true;
            }
    }

    // Then sweeps over the list, each copying it once with dots added by the
    // dot rule in the intervals out of the band: a long one gets dots
    // kEvenSpacing apart along it; another is split where it is furthest out
    // (or, when it only runs too high, where it is highest). A new dot bends
    // the curve of the intervals up to two either side of it: the next sweep
    // looks at them again. A curve that will not keep in the band however it
    // is split (dots that double back on themselves) gets no more than
    // AddedCap() dots.
    size_t budget = AddedCap(dots, closed);
    std::vector<CVec3> out;
    std::vector<uint8_t> outMark;
    std::vector<std::pair<size_t, size_t>> touched; // new intervals whose curve a split changed
    CVec3Array points;
    for (int sweep = 0; any && budget > 0 && sweep < kMostSweeps; ++sweep) {
        any = false;
        const size_t n = dots.size();
        out.clear();
        outMark.clear();
        touched.clear();
        out.reserve(n + std::min(budget, n));
        outMark.reserve(n + std::min(budget, n));
        for (size_t i = 0; i < n; ++i) {
            out.push_back(dots[i]);
            if (i >= intervals)
                break;
            outMark.push_back(kFine);
            if (mark[i] == kFine || budget == 0)
                continue;
            const CVec3& a = dots[i];
            const CVec3& b = dots[(i + 1) % n];
            const size_t at = outMark.size() - 1; // interval i in the new list
            const float planar = Planar(a, b);
            size_t added = 0;
            auto add = [&](CVec3 p) { // its height once its neighbours are known
                if (!std::isfinite(HeightAt(p.x, p.y)))
                    return;
                out.push_back(p);
                outMark.push_back(kFine);
                ++added;
            };
            if (mark[i] == kHalve) {
                add((a + b) * 0.5f);
            } else if (planar >= 2.0f * kEvenSpacing) {
                IntervalCurve(dots, closed, i, points);
                if (band(points.data(), points.size(), true).InBand())
                    continue;
                const double want = std::ceil(double(planar) / kEvenSpacing) - 1.0;
                const size_t k = want >= double(budget) ? budget : size_t(want);
                float length = 0.0f;
                for (size_t j = 1; j < points.size(); ++j)
                    length += points[j - 1].Distance(points[j]);
                for (size_t j = 1; j <= k; ++j)
                    add(PointAt(points, length * float(j) / float(k + 1)));
            } else {
                IntervalCurve(dots, closed, i, points);
                const Extremes e = band(points.data(), points.size(), false);
                if (e.InBand())
                    continue;
                if (planar >= kShortest) {
                    // where it is furthest out, when that lies well between the two
                    // dots; a curve that swings out past them is mended half way
                    CVec3 split = PointAt(points, std::clamp(e.SplitArc(), 0.25f * e.length, 0.75f * e.length));
                    if (!Between(a, b, split))
                        split = (a + b) * 0.5f;
                    add(split);
                } else {
                    // too short to split: it swings out because a neighbour is much
                    // longer, and that one is split half way (in this sweep when it
                    // comes later, else in the next)
                    const bool hasBefore = closed || i > 0, hasAfter = i + 1 < intervals;
                    const float before = hasBefore ? Planar(dots[(i + n - 1) % n], a) : 0.0f;
                    const float after = hasAfter ? Planar(b, dots[(i + 2) % n]) : 0.0f;
                    if (std::max(before, after) < 2.0f * kShortest)
                        continue;
                    if (before >= after) {
                        if (i > 0)
                            outMark[at - 1] = kHalve;
                        else
                            mark[intervals - 1] = kHalve;
                    } else {
                        if (i + 1 < intervals)
                            mark[i + 1] = kHalve;
                        else
                            outMark[0] = kHalve;
                    }
                    any = true;
                    continue;
                }
            }
            if (added == 0)
                continue;
            budget -= added;
            changed = true;
            any = true;
            touched.emplace_back(at, at + added);
        }
        dots.swap(out);
        mark.swap(outMark);
        intervals = closed ? dots.size() : dots.size() - 1;
        // the new dots by the dot rule, and the two beside them (their neighbours changed)
        for (const auto& [first, last] : touched)
            for (size_t k = first; k <= last + 1; ++k) {
                const size_t j = k % dots.size();
                PlaceDot(dots[j], dots, j, closed, joined);
            }
        for (const auto& [first, last] : touched)
            for (long k = long(first) - 2; k <= long(last) + 2; ++k) {
                const long w = closed ? (k % long(intervals) + long(intervals)) % long(intervals) : k;
                if (w >= 0 && w < long(intervals) && mark[size_t(w)] == kFine)
                    mark[size_t(w)] = kSuspect;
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
    WalkCurve(curve.data(), curve.size(), [&](const CVec3& p, float, float sx, float sy) {
        const float over = p.z - kBedDepth - HighestAcross(p, sx, sy);
        if (std::isfinite(over)) {
            out.lowest = std::min(out.lowest, over);
            out.highest = std::max(out.highest, over);
            ++out.samples;
        }
        return true;
    });
    return out;
}
