#pragma once
#include <functional>
#include <limits>
#include <vector>

#include "foundation/math/Vec3.h"

// How far a host's curve stays over the ground, sampled along it.
struct CurveClearance {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    long long samples = 0;
};

// The ground a track set lies on: its height under (x, y) (NaN where there is
// none) and the lift of the dots above it. Without a height function the dots
// stay where the editing rules put them.
class CTrackGround {
public:
    using Height = std::function<float(float x, float y)>;

    static constexpr float kClearance = 25.0f;  // least height of the curve's centre over the ground
    static constexpr float kHighest = 200.0f;   // most height of the curve's centre over the ground
    static constexpr float kSampleStep = 10.0f; // along the curve
    static constexpr float kShortest = 16.0f;   // an interval this short (on the ground) is not split

    CTrackGround() = default;
    CTrackGround(Height height, float lift) : m_Height(std::move(height)), m_Lift(lift) {}

    bool IsKnown() const { return bool(m_Height); }
    float GetLift() const { return m_Lift; }
    // The ground's height under (x, y); NaN where there is none.
    float HeightAt(float x, float y) const;

    // Puts the dot at the ground + lift; false (dot unchanged) over no ground.
    bool PlaceDot(CVec3& dot) const;
    // Puts every dot at the ground + lift; true when one moved.
    bool PlaceDots(std::vector<CVec3>& dots) const;
    // PlaceDots, then dots added on the ground wherever the curve through them
    // (10 points an interval, as meshes and riders make it) would come nearer
    // than kClearance to the ground or rise more than kHighest over it. True
    // when the dots changed.
    bool Settle(std::vector<CVec3>& dots, bool closed) const;
    // The curve's height over the ground, sampled every kSampleStep along it.
    CurveClearance Measure(const std::vector<CVec3>& dots, bool closed) const;

private:
    Height m_Height;
    float m_Lift = 0.0f;
};
