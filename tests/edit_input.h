#pragma once
// The input controller as a test of the track editing starts and leaves it:
// editing off, the button up, no key, the pointer at the corner, no presses.
#include "foundation/core/InputState.h"

inline void ResetEditInput()
{
    g_InputState.SetEditMode(false);
    g_InputState.SetButton(CInputState::kButtonNone);
    g_InputState.SetModifier(0);
    g_InputState.SetKey(0);
    g_InputState.SetMousePos(0, 0);
    g_InputState.TakePresses();
}
