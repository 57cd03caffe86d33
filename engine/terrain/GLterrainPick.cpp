// Picking the ground under the pointer.
#include "engine/terrain/GLterrain.h"

#include <cmath>

bool CGLterrain::PickGround(const GLPoint& mouse, const double modelView[16], const double projection[16],
                            const int viewport[4], double lift, CVec3& out) const
{
    if (!m_vertices || m_width < 2 || m_height < 2)
        return false;
    CVec3 p;
    if (!CGLview::PickOnPlaneD(mouse, lift, modelView, projection, viewport, p))
        return false;
    p.z += GetHeightAt(p);
    out = p;
    return true;
}
