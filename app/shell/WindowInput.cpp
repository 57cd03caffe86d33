/*
 * Turns window key, button, move and wheel events into writes on the input state and shell state,
 * plus a WindowAction for the window to perform. OnKeyEvent first updates HeldModifiers, which
 * tracks Backspace, Shift, Control and Delete. During a capture it then hands the key to the
 * raw-input decoder; otherwise it passes the key to OnKeyDown or OnKeyUp. HeldModifiers works out
 * auto-repeat, including an unmarked repeat seen as a release plus a press with the same
 * timestamp. From the held keys it derives the modifier and the key codes written to the input
 * state. ChooseClientCursor maps the overlay hit, modifier and edit mode to a cursor.
 */
#include "app/shell/WindowInput.h"

#include "app/scene/TrackEditFeed.h"
#include "app/shell/RawInputDecoder.h"
#include "app/shell/ShellState.h"
#include "foundation/core/InputState.h"
#include "platform/VirtualKeys.h"
#include "tracks/SplineDot.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace shell {
namespace vk = platform::vk;

namespace {
constexpr int kKeyO = 'O';
// A left press held this long without other input starts a drag capture in OnMouseMove.
constexpr double kDragCaptureDelayMs = 10.0;

// Only over the overlay does a Shift or Control press show the move cursor.
WindowAction CursorForModifierKey(CInputState& input)
{
    return input.IsOverlayHit() ? WindowAction::MoveCursor : WindowAction::None;
}

bool IsModifierKey(int key)
{
    return key == vk::kBack || key == vk::kShift || key == vk::kControl || key == vk::kDelete;
}
} // namespace

WindowAction OnKeyEvent(const KeyEvent& e, bool captured, HeldModifiers& held, CRawInputDecoder& decoder,
                        CInputState& input, CShellState& state)
{
    if (!e.down && e.markedRepeat)
        return WindowAction::None;  // only the real release counts
    // The held keys are updated before the capture branch, so the modifier state is already
    // correct when a capture ends.
    held.OnKey(e.vk, e.down, e.time, input);
    if (captured) {
        const auto result = decoder.Handle(platform::RawInputPacket::Key(uint16_t(e.vk), e.down), input);
        return result == CRawInputDecoder::Result::Close ? WindowAction::Close : WindowAction::None;
    }
    if (e.vk == vk::kReturn)
        return WindowAction::None;  // swallowed, as in a dialog without a default button
    return e.down ? OnKeyDown(e.vk, held, input, state) : OnKeyUp(e.vk, held, input);
}

WindowAction OnKeyDown(int key, const HeldModifiers& held, CInputState& input, CShellState& state)
{
    // F2..F10 become view requests 1..9, for example F4 gives 3. The render thread takes the
    // request with exchange.
    if (key >= vk::kF1 + 1 && key <= vk::kF1 + 9) {  // F2..F10
        state.viewRequest = key - vk::kF1;
        return WindowAction::None;
    }
    if (IsModifierKey(key)) {
        // Only the first press, or a repeat that undid its release, rewrites the modifier.
        if (held.IsRepeat() && !held.UndidRelease())
            return WindowAction::None;  // the refresh keeps the modifier
        // a press, or a repeat whose release wrote the modifier: written at once
        const bool press = !held.IsRepeat() && (key == vk::kBack || key == vk::kDelete);
        held.Apply(input, press ? held.PressCode(0) : 0);
        return key == vk::kShift || key == vk::kControl ? CursorForModifierKey(input) : WindowAction::None;
    }
    switch (key) {
    case vk::kEscape: return WindowAction::Close;
    case vk::kSpace: return WindowAction::TogglePanel;
    case vk::kLeft:
    case 'A': input.SetStrafe(-1); break;
    case vk::kRight:
    case 'D': input.SetStrafe(1); break;
    case vk::kUp:
    case 'W': input.SetForward(1); break;
    case vk::kDown:
    case 'S': input.SetForward(-1); break;
    case kKeyO:
        // Its code carries the current modifier through PressCode.
        if (!held.IsRepeat())  // one key event per press
            input.SetKey(kKeyO, held.PressCode(kKeyO));
        break;
    // Control+Y or Control+Shift+Z gives redo, Control+Z undo; a held repeat does nothing.
    case 'Z':
    case 'Y':
        // queued with the modifier the held keys give, as Backspace's press
        if (const int code = held.HistoryCode(key); code != 0 && !held.IsRepeat())
            held.Apply(input, code);
        break;
    case vk::kF1:
        // the render thread copies the pose before it selects view 0
        state.viewRequest = CShellState::kCopyPose | 0;
        break;
    // The render loop takes this flag with exchange on its next option poll and toggles the script
    // editors.
    case vk::kF1 + 10:  // F11
        state.editorRequest = true;
        break;
    default: break;
    }
    return WindowAction::None;
}

WindowAction OnKeyUp(int key, const HeldModifiers& held, CInputState& input)
{
    switch (key) {
    case vk::kBack:
    case vk::kControl:
    case vk::kDelete:
        // 0, or what the keys still held give; unchanged when the key let go did
        // not give the modifier
        held.Apply(input);
        return WindowAction::None;
    // OnKey has already marked the key up, so Shift only needs the cursor reset here.
    case vk::kShift: return WindowAction::ArrowCursor;  // the modifier expires by itself
    case vk::kLeft:
    case vk::kRight:
    case 'A':
    case 'D': input.SetStrafe(0); break;
    case vk::kUp:
    case vk::kDown:
    case 'W':
    case 'S': input.SetForward(0); break;
    default: break;
    }
    return WindowAction::None;
}

WindowAction OnLeftButtonDown(bool shiftHeld, CInputState& input, bool& runDefault)
{
    input.SetButton(CInputState::kButtonLeftDown);
    // In edit mode the default handling is skipped and no drag starts.
    runDefault = !input.IsEditMode();
    if (!runDefault)
        return WindowAction::None;
    if (input.IsOverlayHit() && shiftHeld)
        return WindowAction::StartRadarDrag;
    return WindowAction::None;
}

WindowAction OnMouseMove(int x, int y, double nowMs, CInputState& input)
{
    input.SetMousePos(x, y);
    // A capture starts only for a left drag off the overlay, outside edit mode and after the
    // delay.
    if (input.GetButton() == CInputState::kButtonLeftDown && !input.IsOverlayHit() && !input.IsCaptured() &&
        !input.IsEditMode() && nowMs - input.GetLastInputTime() > kDragCaptureDelayMs)
        return WindowAction::BeginCapture;
    return WindowAction::None;
}

void OnWheel(int delta, CInputState& input)
{
    // Only the sign is kept: 120 gives 1, -240 gives -1.
    if (delta != 0)  // a sideways scroll or the end of a touchpad scroll
        input.SetWheel(delta > 0 ? 1 : -1);
}

void HeldModifiers::OnKey(int key, bool down, uint64_t time, CInputState& input)
{
    // Every event clears the stored release, so only the event right after a release can be its
    // repeat pair.
    const LastRelease last = std::exchange(m_lastRelease, LastRelease{});
    if (key == vk::kShift)
        input.SetShiftHeld(down);
    // Keys outside the table are not tracked, apart from Shift's held flag set above.
    if (key < 0 || key >= kKeys) {
        m_repeat = Repeat::None;
        return;
    }
    if (down && key == last.vk && time != 0 && time == last.time) {
        // X's auto-repeat pair, unmarked: the key was never let go
        m_repeat = Repeat::UndidRelease;
        m_down[key] = true;
        // If the release had taken the edit key, the edit key is restored.
        if (last.gaveCode)
            m_editKey = key;
        return;
    }
    // A press of a key already down is a marked repeat and changes no ownership below.
    m_repeat = down && m_down[key] ? Repeat::Held : Repeat::None;
    m_down[key] = down;
    if (!down) {
        m_lastRelease = {key, time, key == m_editKey};
        if (key == m_editKey)
            m_editKey = 0;
        return;
    }
    if (m_repeat != Repeat::None)
        return;
    // The latest Backspace or Delete press owns the edit key. Between Shift and Control, the one
    // pressed last wins when both are down.
    if (key == vk::kBack || key == vk::kDelete)
        m_editKey = key;
    else if (key == vk::kShift || key == vk::kControl)
        m_ctrlLast = key == vk::kControl;
}

int HeldModifiers::Modifier(bool& backspace) const
{
    // The edit key comes first. Control then wins over Shift if it was pressed last or Shift is
    // up. For example, Shift then Control gives kModBackOrCtrl, and Control then Shift gives
    // kModShift.
    backspace = m_editKey == vk::kBack;
    if (m_editKey != 0)
        return backspace ? CInputState::kModBackOrCtrl : CInputState::kModDelete;
    // A Backspace or Delete that is still down but no longer owns the edit key hides the other
    // modifiers.
    if (IsDown(vk::kBack) || IsDown(vk::kDelete))
        return 0;  // one whose code another press took over
    const bool ctrl = IsDown(vk::kControl), shift = IsDown(vk::kShift);
    if (ctrl && (m_ctrlLast || !shift))
        return CInputState::kModBackOrCtrl;
    return shift ? CInputState::kModShift : 0;
}

void HeldModifiers::Apply(CInputState& input, int press) const
{
    bool backspace = false;
    const int modifier = Modifier(backspace);
    // The press argument defaults when no press code is passed, as in OnKeyUp.
    input.SetModifier(modifier, backspace, press);
}

int HeldModifiers::PressCode(int key) const
{
    TrackEditInput in;
    in.modifier = Modifier(in.backspace);
    in.key = key;
    // The key code is built from the current modifier and key, so the same key gives different
    // codes under different held keys.
    return CTrackEditFeed::KeyCode(in);
}

int HeldModifiers::HistoryCode(int key) const
{
    if (!IsDown(vk::kControl))
        return 0;
    if (key == 'Y' || (key == 'Z' && IsDown(vk::kShift)))
        return CSplineDot::kKeyRedo;
    return key == 'Z' ? CSplineDot::kKeyUndo : 0;
}

bool HeldModifiers::Refresh(CInputState& input) const
{
    bool backspace = false;
    const int modifier = Modifier(backspace);
    // With no modifier nothing is written and the caller leaves the cursor alone.
    if (modifier == 0)
        return false;
    input.SetModifier(modifier, backspace);
    return true;
}

void HeldModifiers::Release(CInputState& input)
{
    // Used on focus loss. m_ctrlLast is kept and only matters once both keys are down again.
    std::fill(std::begin(m_down), std::end(m_down), false);
    m_editKey = 0;
    m_repeat = Repeat::None;
    m_lastRelease = LastRelease{};
    input.SetShiftHeld(false);
}

CursorChoice ChooseClientCursor(bool overlayHit, int modifier, bool editMode)
{
    // Over the overlay, Shift or kModBackOrCtrl show the move cursor. Off the overlay the cursor
    // is hidden in edit mode.
    if (overlayHit)
        return modifier == CInputState::kModShift || modifier == CInputState::kModBackOrCtrl ? CursorChoice::SizeAll
                                                                                              : CursorChoice::Default;
    return editMode ? CursorChoice::Hidden : CursorChoice::Default;
}

} // namespace shell
