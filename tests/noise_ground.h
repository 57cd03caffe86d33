#pragma once
// The noise terrain's heights as the program makes them at its first start (no
// GL, no cache files): the grid, the noise and five smoothing passes (tests only).
#include "engine/terrain/GLterrain.h"
#include "foundation/image/ImageFilters.h"

inline bool MakeNoiseGround(CGLterrain& t, int side = 1024)
{
    t.SetGrid(side, side);
    if (!t.AllocArrays())
        return false;
    t.BuildGrid();
    t.GenerateHeights();
    SmoothHeightGridThreaded(5, side, side, t.GetVertices());
    return true;
}
