#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/math/Vec3.h"

// How far the bed's top of a host's track stays over the highest ground under
// it, sampled along its curve.
struct CurveClearance {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    long long samples = 0;
};

// The ground a track set lies on: its height under (x, y) (NaN where there is
// none) and the lift of the dots above it. Without a height function the dots
// stay where the editing rules put them.
//
// The track's bed (tracks/TrackMesh.cpp) lies under the curve: its top kBedDepth
// under it and 2 kBedHalf wide. The band is measured across that top: at every
// point of the curve, the top is at or above the highest ground under it and at
// most kHighest over it.
class CTrackGround {
public:
    using Height = std::function<float(float x, float y)>;

    static constexpr float kBedDepth = 45.0f;   // the bed's top under the curve
    static constexpr float kBedHalf = 65.0f;    // half the bed's top width
    static constexpr float kHighest = 155.0f;   // most height of the bed's top over the highest ground under it
    static constexpr float kDotMargin = 30.0f;  // the bed's top at a dot over the highest ground under it, at least
    static constexpr float kSampleStep = 10.0f; // along the curve
    static constexpr float kShortest = 16.0f;   // an interval this short (on the ground) is not split
    static constexpr float kEvenSpacing = 192.0f; // a long interval out of the band gets dots this far apart
    static constexpr size_t kMostAdded = 32768; // dots one host may gain in one settling

    CTrackGround() = default;
    CTrackGround(Height height, float lift) : m_Height(std::move(height)), m_Lift(lift) {}

    bool IsKnown() const { return bool(m_Height); }
    float GetLift() const { return m_Lift; }
    // The ground's height under (x, y); NaN where there is none.
    float HeightAt(float x, float y) const;
    // The highest ground under the bed's top at p, across it along the unit
    // side vector (sx, sy): at its edges, its middle and half way between;
    // NaN where there is none.
    float HighestAcross(const CVec3& p, float sx, float sy) const;
    // The highest ground within kBedHalf of (x, y) (sampled); NaN over none.
    float HighestAround(float x, float y) const;
    // The directions the track takes at dot i: the chord of its neighbours and
    // the chords to either of them.
    static std::array<CVec3, 3> Along(const std::vector<CVec3>& dots, size_t i, bool closed);

    // The directions of the tracks joined at an open list's first and last dots
    // (zero where none is): a joint's dot is one dot of both tracks.
    struct Joined {
        CVec3 front, back;
    };

    // Puts the dot at the ground + lift, or higher where the ground under the
    // bed's top rises so that the top would come nearer to it than kDotMargin:
    // the bed square to each of the `count` directions the track takes at the
    // dot (every way round it when none has a length). False (dot unchanged)
    // over no ground or where it already stands there.
    bool PlaceDot(CVec3& dot, const CVec3* along, size_t count) const;
    // PlaceDot for dot i of the list (`dot`, where it is to go): along the chord
    // of its neighbours and the chords to either of them (the chord alone where
    // it runs straight on); every way round where the track turns sharply, and
    // at an open list's ends (where another host may join it), there no higher
    // than keeps the bed's top kDotMargin under the band's top along the track
    // and along a track joined there (and no lower than keeps it kDotMargin
    // over the ground along each). The height depends on the ground and the
    // tracks alone, never on the dot's own.
    bool PlaceDot(CVec3& dot, const std::vector<CVec3>& dots, size_t i, bool closed, const Joined& joined = {}) const;
    // Puts every dot by PlaceDot; true when one moved.
    bool PlaceDots(std::vector<CVec3>& dots, bool closed = false, const Joined& joined = {}) const;
    // Puts the dot at the ground + lift, as the pointer is (a stroke's live
    // dots); false (dot unchanged) over no ground.
    bool PlaceOnGround(CVec3& dot) const;
    // PlaceDots, then dots added by PlaceDot wherever the bed under the curve
    // through them (10 points an interval, as meshes and riders make it) would
    // leave the band; at most AddedCap() of them. True when the dots changed.
    bool Settle(std::vector<CVec3>& dots, bool closed, const Joined& joined = {}) const;
    // Settle for dots settled before (a loaded set, a host whose joint moved):
    // dots are added only when placing moved one, so a host settled as far as
    // its cap allowed gains no more.
    bool Resettle(std::vector<CVec3>& dots, bool closed, const Joined& joined = {}) const;
    // How many dots Settle may add to these: half their count and 64, and one
    // for every 100 of their length on the ground, but at most kMostAdded.
    static size_t AddedCap(const std::vector<CVec3>& dots, bool closed);
    // The bed's top over the highest ground under it, sampled every kSampleStep
    // along the curve.
    CurveClearance Measure(const std::vector<CVec3>& dots, bool closed) const;

private:
    // The height PlaceDot gives; NaN over no ground.
    float DotHeight(const CVec3& dot, const CVec3* along, size_t count) const;
    // The sweeps of Settle after the dots were placed.
    bool AddDots(std::vector<CVec3>& dots, bool closed, const Joined& joined) const;

    Height m_Height;
    float m_Lift = 0.0f;
};
