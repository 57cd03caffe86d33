#include "app/scene/TrackEditFeed.h"
#include "foundation/core/InputState.h"
#include "tracks/SplineDot.h"

#include <cmath>

int CTrackEditFeed::KeyCode(const TrackEditInput& in)
{
    int modifier = in.modifier;
    if (modifier == CInputState::kModBackOrCtrl && !in.backspace)
        modifier = 0;
    return modifier | in.key;
}

bool CTrackEditFeed::IsPressOnly(int code)
{
    return code == CSplineDot::kKeyDelete || code == CSplineDot::kKeyBack || code == CSplineDot::kKeyOptimize ||
           code == CSplineDot::kKeyUndo || code == CSplineDot::kKeyRedo;
}

TrackEditInput CTrackEditFeed::Read(CInputState& input)
{
    TrackEditInput in;
    input.GetMousePos(in.x, in.y);
    in.button = input.GetButton();
    in.modifier = input.GetModifier(in.backspace);
    in.key = input.GetKey();
    in.presses = input.TakePresses();
    return in;
}

void CTrackEditFeed::Step(CSplineDot& set, const TrackEditInput& in, const TrackEditState& state, const CVec3& eye,
                          const Picker& pick, const Lookup& lookup)
{
    const bool clear = lookup && lookup("Tracks", "Clear") == "1";
    if (clear && state.editMode && set.GetHostCount() > 0)
        set.ClearByUser();
    PanelHistory(set, state, lookup);
    if (state.radarTookInput || !state.editMode || state.captured)
        return;
    Feed(set, in, eye, pick, state.view);
}

void CTrackEditFeed::PanelHistory(CSplineDot& set, const TrackEditState& state, const Lookup& lookup)
{
    const bool undo = lookup && lookup("Tracks", "Undo") == "1";
    const bool redo = lookup && lookup("Tracks", "Redo") == "1";
    if (undo && state.editMode)
        set.Undo();
    if (redo && state.editMode)
        set.Redo();
}

void CTrackEditFeed::Feed(CSplineDot& set, const TrackEditInput& in, const CVec3& eye, const Picker& pick,
                          const TrackEditView& view)
{
    // a key acts on what is under the cursor: over no ground, nothing
    for (int i = 0; i < in.presses.count && !m_noGround; ++i)
        set.KeyDown(in.presses.codes[i]);

    // every other code (Shift's, 'O' with Delete held) goes out when it changes
    const int code = KeyCode(in);
    if (code != m_lastKey) {
        m_lastKey = code;
        if (code != 0 && !IsPressOnly(code))
            set.KeyDown(code);
    }

    // the pointer first: a press or a release belongs where the pointer is now, even
    // when the move and the button arrive in the same frame
    MoveCursor(set, in, eye, pick, view);

    const bool down = in.button == CInputState::kButtonLeftDown;
    if (down != m_lastDown) {
        m_lastDown = down;
        if (down)
            m_pressOffGround = m_noGround;
        if (m_pressOffGround)
            return; // a click over the sky lays nothing, nor does its drag
        if (down)
            set.OnMouseDown(true);
        else
            set.OnMouseUp(false);
    }
}

void CTrackEditFeed::MoveCursor(CSplineDot& set, const TrackEditInput& in, const CVec3& eye, const Picker& pick,
                                const TrackEditView& view)
{
    // with the button held only the pointer lays dots, not the view's flight
    const bool viewMoved = !m_lastDown && !(view == m_lastView);
    if (in.x == m_lastX && in.y == m_lastY && !viewMoved)
        return;
    m_lastX = in.x;
    m_lastY = in.y;
    m_lastView = view;
    CVec3 p;
    if (!pick || !pick(in.x, in.y, p) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        m_noGround = true;
        set.OnPointerMove(nullptr, m_lastDown);
        return;
    }
    const double dx = double(p.x) - eye.x, dy = double(p.y) - eye.y, dz = double(p.z) - eye.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance > kNearest && distance < kFarthest) {
        m_noGround = false;
        set.OnPointerMove(&p, m_lastDown);
    }
}
