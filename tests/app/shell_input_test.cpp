/*
 * Exercises the shell's keyboard, mouse and raw-input handling against an input state whose clock
 * is a fake that the tests advance by hand. Window-path tests drive shell::OnKeyEvent and the
 * mouse handlers. These write into a CInputState and a CShellState, and shell::HeldModifiers
 * tracks which modifier keys are down. Raw-path tests feed RawInputPacket values to a
 * CRawInputDecoder that writes into the same kind of CInputState. Time rules such as modifier
 * expiry, auto-repeat and drag capture are checked by moving g_now and then calling Expire, or by
 * passing times offset from g_now.
 */
#include "app/shell/RawInputDecoder.h"
#include "app/shell/ShellState.h"
#include "app/shell/WindowInput.h"
#include "foundation/core/InputState.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::RawInputPacket;
using shell::WindowAction;

namespace {

// Shared fake clock read through FakeNow by every CInputState here; tests move it forward to make
// timed state lapse, and the fixture resets it to 1000 so each test starts at the same time.
double g_now = 1000.0;
double FakeNow() { return g_now; }

// A key event through the window's key path, each a millisecond after the last.
WindowAction Key(int vk, bool down, shell::HeldModifiers& held, CInputState& input, CShellState& state)
{
    // Static, so stamps keep rising across calls and tests; no release and press ever share a
    // stamp, and the repeat-pair rule tested in ShellKeys never applies to these presses.
    static uint64_t stamp = 0;
    CRawInputDecoder decoder;
    // Passes false for both the repeat mark and capture, and uses a fresh decoder per event, so
    // only the window path's own state carries between key events.
    return shell::OnKeyEvent({vk, down, false, ++stamp}, false, held, decoder, input, state);
}

// Fixture sharing one input state, shell state and held-modifier set across a test's presses, so a
// sequence of Press calls builds up state the way a window would.
struct ShellInput : ::testing::Test {
    // The comma operator resets the clock to 1000 before FakeNow is handed to the input state,
    // undoing any time earlier tests added.
    ShellInput() : input((g_now = 1000.0, &FakeNow)) {}
    WindowAction Press(int vk, bool down = true) { return Key(vk, down, held, input, state); }
    CInputState input;
    CShellState state;
    shell::HeldModifiers held;
};

} // namespace

TEST_F(ShellInput, KeyMap)
{
    struct Case {
        int vk;
        int modifier, strafe, forward, key, view;
        WindowAction action;
    };
    // Expected results of one key-down with nothing else held: modifier code, strafe and forward
    // axes, key code, view request (0 meaning none) and window action; 13 and 'Q' are expected to
    // change nothing.
    const Case cases[] = {
        {8, 8, 0, 0, 0, 0, WindowAction::None},     {16, 4, 0, 0, 0, 0, WindowAction::None},
        {17, 8, 0, 0, 0, 0, WindowAction::None},    {27, 0, 0, 0, 0, 0, WindowAction::Close},
        {32, 0, 0, 0, 0, 0, WindowAction::TogglePanel},
        {37, 0, -1, 0, 0, 0, WindowAction::None},   {'A', 0, -1, 0, 0, 0, WindowAction::None},
        {39, 0, 1, 0, 0, 0, WindowAction::None},    {'D', 0, 1, 0, 0, 0, WindowAction::None},
        {38, 0, 0, 1, 0, 0, WindowAction::None},    {'W', 0, 0, 1, 0, 0, WindowAction::None},
        {40, 0, 0, -1, 0, 0, WindowAction::None},   {'S', 0, 0, -1, 0, 0, WindowAction::None},
        {46, 46, 0, 0, 0, 0, WindowAction::None},   {'O', 0, 0, 0, 79, 0, WindowAction::None},
        {113, 0, 0, 0, 0, 1, WindowAction::None},   {121, 0, 0, 0, 0, 9, WindowAction::None},
        {13, 0, 0, 0, 0, 0, WindowAction::None},    {'Q', 0, 0, 0, 0, 0, WindowAction::None},
    };
    for (const auto& c : cases) {
        CInputState in(&FakeNow);
        CShellState st;
        shell::HeldModifiers keys;
        // Preset to -1 so a key that posts no view request can be told apart from one that
        // requests view 0.
        st.viewRequest = -1;
        EXPECT_EQ(Key(c.vk, true, keys, in, st), c.action) << c.vk;
        EXPECT_EQ(in.GetModifier(), c.modifier) << c.vk;
        EXPECT_EQ(in.GetStrafe(), c.strafe) << c.vk;
        EXPECT_EQ(in.GetForward(), c.forward) << c.vk;
        EXPECT_EQ(in.GetKey(), c.key) << c.vk;
        // A 0 in the table means the request must stay at -1; for example 113 expects 1 and 121
        // expects 9.
        EXPECT_EQ(st.viewRequest, c.view == 0 ? -1 : c.view) << c.vk;
        EXPECT_FALSE(st.editorRequest) << c.vk;
    }
}

TEST_F(ShellInput, FunctionKeysPostRequests)
{
    state.viewRequest = -1;
    Press(112);  // F1: copy the pose, then view 0
    // F1 is left out of the KeyMap table because it posts view 0 together with the copy-pose flag
    // rather than a bare view number.
    EXPECT_EQ(state.viewRequest, CShellState::kCopyPose | 0);
    Press(122);  // F11
    EXPECT_TRUE(state.editorRequest);
    // F11 only raises the editor request; the view request from F1 is left as it was.
    EXPECT_EQ(state.viewRequest, CShellState::kCopyPose | 0);
}

// Backspace and Ctrl both report modifier 8, so IsBackspace is the only way to tell them apart.
TEST_F(ShellInput, BackspaceIsToldApartFromCtrl)
{
    Press(8);
    EXPECT_EQ(input.GetModifier(), 8);
    EXPECT_TRUE(input.IsBackspace());
    Press(8, false);
    EXPECT_EQ(input.GetModifier(), 0);
    EXPECT_FALSE(input.IsBackspace());

    Press(17);
    EXPECT_EQ(input.GetModifier(), 8);
    EXPECT_FALSE(input.IsBackspace());
    Press(8);  // Backspace with Ctrl held: the modifier is Backspace's
    EXPECT_TRUE(input.IsBackspace());
    Press(8, false);  // and Ctrl's again
    // Releasing Backspace hands modifier 8 back to the still-held Ctrl, and IsBackspace turns
    // false.
    EXPECT_EQ(input.GetModifier(), 8);
    EXPECT_FALSE(input.IsBackspace());
}

TEST_F(ShellInput, KeyUpReleasesAxesAndLetsShiftExpire)
{
    Press('A');
    Press('W');
    // Releasing 37 clears the strafe that 'A' set and releasing 40 clears the forward that 'W'
    // set, so each axis is released by either of its keys.
    Press(37, false);
    Press(40, false);
    EXPECT_EQ(input.GetStrafe(), 0);
    EXPECT_EQ(input.GetForward(), 0);

    input.SetOverlayHit(true);
    // With the overlay hit set, the Shift press asks for a move cursor and its release for the
    // arrow cursor.
    EXPECT_EQ(Press(16), WindowAction::MoveCursor);
    EXPECT_EQ(Press(16, false), WindowAction::ArrowCursor);
    EXPECT_EQ(input.GetModifier(), 4);
    // After Shift's release its modifier 4 stays until it expires; 101 ms later Expire clears it
    // to 0.
    g_now += 101;
    input.Expire();
    EXPECT_EQ(input.GetModifier(), 0);
}

TEST_F(ShellInput, HeldModifierFollowsTheHeldKeys)
{
    // after more than the modifier's life, with the window's refresh
    auto later = [&] {
        // Advance 101 ms so the last modifier lapses, then Refresh restores whatever the held keys
        // still call for; the returned value shows what survives.
        g_now += 101;
        input.Expire();
        held.Refresh(input);
        return input.GetModifier();
    };
    Press(16);  // Shift: kept, and the real Shift state is there
    EXPECT_EQ(later(), 4);
    EXPECT_TRUE(input.IsShiftHeld());
    Press('W');  // other keys do not end it
    Press(37);
    EXPECT_EQ(later(), 4);
    Press(17);  // Ctrl, pressed last of the two
    EXPECT_EQ(later(), 8);
    Press(16, false);  // Shift let go: Ctrl's stays
    EXPECT_EQ(input.GetModifier(), 8);
    EXPECT_FALSE(input.IsShiftHeld());
    Press(16);
    Press(17, false);  // Ctrl let go: Shift's
    EXPECT_EQ(later(), 4);

    Press(46);  // Delete: its code while held, Shift pressed again or not
    // While Delete is held its own code 46 survives expiry; releasing and pressing Shift again
    // does not replace it.
    EXPECT_EQ(later(), 46);
    Press(16, false);
    Press(16);
    EXPECT_EQ(later(), 46);
    Press(8);  // Backspace takes over
    EXPECT_TRUE(input.IsBackspace());
    Press(8, false);  // Delete does not get it back, nor Shift while Delete is down
    // After Backspace, neither the held Delete nor the held Shift regains the modifier, even after
    // a refresh, until Delete itself is released.
    EXPECT_EQ(input.GetModifier(), 0);
    EXPECT_EQ(later(), 0);
    Press(46, false);  // Shift's again
    EXPECT_EQ(later(), 4);

    Press(46);
    // Release drops every held key, so Shift no longer reads as held and the next refresh leaves
    // modifier 0.
    held.Release(input);  // the window lost the keyboard
    EXPECT_FALSE(input.IsShiftHeld());
    EXPECT_EQ(later(), 0);
}

// 'O' sets key 79 on a fresh press; a second press with no release in between is treated as repeat
// and leaves the key at 0.
TEST_F(ShellInput, AutoRepeatedOIsNoNewKey)
{
    Press('O');
    EXPECT_EQ(input.GetKey(), 79);
    g_now += 34;
    input.Expire();
    Press('O');  // X's auto-repeat
    EXPECT_EQ(input.GetKey(), 0);
    Press('O', false);
    Press('O');
    // A release followed by a new press counts as a fresh press again.
    EXPECT_EQ(input.GetKey(), 79);
}

// X's auto-repeat pair (a release and a press with one time stamp) that Qt did not
// mark: the press undoes the release at once; anything else between, another
// stamp or none, and it is a new press.
TEST(ShellKeys, AnUnmarkedRepeatPairUndoesTheRelease)
{
    // Sentinel key code that makes the loop call held.Release instead of sending a key event.
    constexpr int kFocusLost = -1;
    struct Event {
        int vk;
        bool down;
        uint64_t stamp;
        bool marked = false;
    };
    struct Case {
        const char* name;
        bool captured;
        std::vector<Event> events;
        int modifier;
        bool backspace;
        // Summed over all events from TakePresses; for example Backspace down at stamp 1, up at
        // 700 and down at 700 gives 1, while the same with 701 or with all stamps 0 gives 2.
        int presses;  // queued for the track editing
        int forward;
    } cases[] = {
        {"Backspace's pair", false, {{8, true, 1}, {8, false, 700}, {8, true, 700}}, 8, true, 1, 0},
        {"Backspace's pair, marked", false, {{8, true, 1}, {8, false, 700, true}, {8, true, 700, true}}, 8, true, 1, 0},
        {"Backspace let go and pressed 1 ms later", false, {{8, true, 1}, {8, false, 700}, {8, true, 701}}, 8, true, 2, 0},
        {"Backspace with no time stamps", false, {{8, true, 0}, {8, false, 0}, {8, true, 0}}, 8, true, 2, 0},
        {"Backspace's pair with the keyboard lost between",
         false, {{8, true, 1}, {8, false, 700}, {kFocusLost, false, 0}, {8, true, 700}}, 8, true, 2, 0},
        {"Backspace's pair with Ctrl let go between",
         false, {{17, true, 1}, {8, true, 2}, {8, false, 700}, {17, false, 700}, {8, true, 700}}, 8, true, 2, 0},
        {"Delete's pair with Ctrl held", false, {{17, true, 1}, {46, true, 2}, {46, false, 700}, {46, true, 700}}, 46,
         false, 1, 0},
        {"Backspace's pair after Delete took its code",
         false, {{8, true, 1}, {46, true, 2}, {46, false, 3}, {8, false, 700}, {8, true, 700}}, 0, false, 2, 0},
        {"O's pair", false, {{'O', true, 1}, {'O', false, 700}, {'O', true, 700}}, 0, false, 1, 0},
        {"W's pair", false, {{'W', true, 1}, {'W', false, 700}, {'W', true, 700}}, 0, false, 0, 1},
        {"W's pair under capture", true, {{'W', true, 1}, {'W', false, 700}, {'W', true, 700}}, 0, false, 0, 1},
    };
    // Every case starts from fresh input, shell state, held set and decoder, and shares one
    // decoder across its events so the pair rule can see the previous event.
    for (const Case& c : cases) {
        CInputState input(&FakeNow);
        CShellState state;
        shell::HeldModifiers held;
        CRawInputDecoder decoder;
        int presses = 0;
        for (const Event& e : c.events) {
            // Focus loss sits between the pair's two halves, so the press is no longer directly
            // after the release and counts as new.
            if (e.vk == kFocusLost)
                held.Release(input);
            else
                shell::OnKeyEvent({e.vk, e.down, e.marked, e.stamp}, c.captured, held, decoder, input, state);
            // Presses are drained after every event and summed, so the count covers the whole
            // sequence.
            presses += input.TakePresses().count;
        }
        bool backspace = false;
        EXPECT_EQ(input.GetModifier(backspace), c.modifier) << c.name;
        EXPECT_EQ(backspace, c.backspace) << c.name;
        EXPECT_EQ(presses, c.presses) << c.name;
        EXPECT_EQ(input.GetForward(), c.forward) << c.name;
    }
}

// Capture is expected to begin only on a move more than 10 ms after the button went down: the move
// at +10 returns None but still records the position, and the one at +11 returns BeginCapture.
TEST_F(ShellInput, LeftDragStartsCaptureAfter10MsOnlyOnTheOpenView)
{
    bool runDefault = false;
    EXPECT_EQ(shell::OnLeftButtonDown(false, input, runDefault), WindowAction::None);
    EXPECT_TRUE(runDefault);
    EXPECT_EQ(shell::OnMouseMove(5, 6, g_now + 10, input), WindowAction::None);
    int x = 0, y = 0;
    input.GetMousePos(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(shell::OnMouseMove(5, 6, g_now + 11, input), WindowAction::BeginCapture);

    input.SetEditMode(true);
    EXPECT_EQ(shell::OnLeftButtonDown(true, input, runDefault), WindowAction::None);
    // In edit mode the default handling is not run and a later move never starts capture.
    EXPECT_FALSE(runDefault);
    EXPECT_EQ(shell::OnMouseMove(5, 6, g_now + 50, input), WindowAction::None);
    input.SetEditMode(false);

    input.SetOverlayHit(true);
    EXPECT_EQ(shell::OnLeftButtonDown(false, input, runDefault), WindowAction::None);
    EXPECT_EQ(shell::OnMouseMove(5, 6, g_now + 50, input), WindowAction::None);
    // With the overlay hit, the first call gives no drag and no capture, and the call passing true
    // returns StartRadarDrag instead.
    EXPECT_EQ(shell::OnLeftButtonDown(true, input, runDefault), WindowAction::StartRadarDrag);
}

// Modifiers 4 and 8 with the first argument true give SizeAll whatever the third argument is,
// while 46 gives Default; with the first argument false, only the third argument decides between
// Hidden and Default.
TEST(ShellCursor, ClientCursorTable)
{
    using shell::CursorChoice;
    EXPECT_EQ(shell::ChooseClientCursor(true, 4, false), CursorChoice::SizeAll);
    EXPECT_EQ(shell::ChooseClientCursor(true, 8, true), CursorChoice::SizeAll);
    EXPECT_EQ(shell::ChooseClientCursor(true, 46, true), CursorChoice::Default);
    EXPECT_EQ(shell::ChooseClientCursor(false, 4, true), CursorChoice::Hidden);
    EXPECT_EQ(shell::ChooseClientCursor(false, 8, false), CursorChoice::Default);
}

TEST_F(ShellInput, RawMovementEqualToThePreviousIsDropped)
{
    CRawInputDecoder decoder;
    decoder.Handle(RawInputPacket::Mouse(0, 5, 3), input);
    int dx = 0, dy = 0;
    input.GetMouseDelta(dx, dy);
    EXPECT_EQ(dx, 5);
    // A repeated packet of 5, 3 is ignored, so the delta set here stays at 9; a changed packet of
    // 6, 3 then replaces it rather than adding to it.
    input.SetMouseDelta(9, 9);  // the camera took it meanwhile
    decoder.Handle(RawInputPacket::Mouse(0, 5, 3), input);
    input.GetMouseDelta(dx, dy);
    EXPECT_EQ(dx, 9);
    decoder.Handle(RawInputPacket::Mouse(0, 6, 3), input);
    input.GetMouseDelta(dx, dy);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, 3);
}

TEST_F(ShellInput, RawKeysOnlyEscAndDirectionsAct)
{
    CRawInputDecoder decoder;
    for (int key : {32, 79, 112, 113, 122, 8, 46, 16})
        EXPECT_EQ(decoder.Handle(RawInputPacket::Key(uint16_t(key), true), input), CRawInputDecoder::Result::Handled);
    EXPECT_EQ(input.GetKey(), 0);
    EXPECT_EQ(input.GetModifier(), 0);

    decoder.Handle(RawInputPacket::Key('W', true), input);
    decoder.Handle(RawInputPacket::Key('A', true), input);
    EXPECT_EQ(input.GetForward(), 1);
    EXPECT_EQ(input.GetStrafe(), -1);
    decoder.Handle(RawInputPacket::Key(39, true), input);  // right with left held
    // Opposite directions cancel: with 'A' held at -1, right brings strafe to 0, and releasing 'A'
    // leaves right's +1; 40 and 'W' behave the same on the forward axis.
    EXPECT_EQ(input.GetStrafe(), 0);
    decoder.Handle(RawInputPacket::Key('A', false), input);
    EXPECT_EQ(input.GetStrafe(), 1);
    decoder.Handle(RawInputPacket::Key(40, true), input);
    EXPECT_EQ(input.GetForward(), 0);
    decoder.Handle(RawInputPacket::Key('W', false), input);
    EXPECT_EQ(input.GetForward(), -1);

    // Esc is the only raw key that returns Close.
    EXPECT_EQ(decoder.Handle(RawInputPacket::Key(27, true), input), CRawInputDecoder::Result::Close);
}

TEST_F(ShellInput, RawMouseButtonsAndWheel)
{
    CRawInputDecoder decoder;
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kLeftDown), input);
    EXPECT_EQ(input.GetButton(), 1);
    // A packet carrying both left up and left down ends with the button at 0.
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kLeftUp | RawInputPacket::kLeftDown), input);
    EXPECT_EQ(input.GetButton(), 0);
    input.SetButton(4);
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kMiddleDown), input);
    // A middle down keeps the button already set, and a middle up clears it to 0.
    EXPECT_EQ(input.GetButton(), 4);
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kMiddleUp), input);
    EXPECT_EQ(input.GetButton(), 0);
    // A raw wheel delta of 120 gives a step of +1 and -120 gives -1.
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kWheel, 0, 0, 120), input);
    EXPECT_EQ(input.GetWheel(), 1);
    decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kWheel, 0, 0, -120), input);
    EXPECT_EQ(input.GetWheel(), -1);
}

// Only the sign of the delta matters: 120 and 1 give +1, -1 and -120 give -1, and 0 gives no step,
// the same on the window path and the raw path.
TEST_F(ShellInput, WheelWithoutVerticalMovementIsNoStep)
{
    // a sideways scroll or the end of a touchpad scroll: no step, on either path
    struct Case {
        int delta, wheel;
    } cases[] = {{120, 1}, {1, 1}, {-1, -1}, {-120, -1}, {0, 0}};
    for (const Case& c : cases) {
        CInputState window(&FakeNow), captured(&FakeNow);
        shell::OnWheel(c.delta, window);
        EXPECT_EQ(window.GetWheel(), c.wheel) << c.delta;
        CRawInputDecoder decoder;
        decoder.Handle(RawInputPacket::Mouse(RawInputPacket::kWheel, 0, 0, int16_t(c.delta)), captured);
        EXPECT_EQ(captured.GetWheel(), c.wheel) << c.delta;
    }
}

// A packet of size 1024 is refused, changes no input and writes the log line; 1023 is accepted, so
// 1024 is the first size refused.
TEST_F(ShellInput, OversizedRawPacketIsDroppedWithItsLogLine)
{
    LogCapture log;
    CRawInputDecoder decoder;
    auto packet = RawInputPacket::Key('W', true);
    packet.size = 1024;
    EXPECT_EQ(decoder.Handle(packet, input), CRawInputDecoder::Result::Refused);
    EXPECT_EQ(input.GetForward(), 0);
    EXPECT_TRUE(log.Contains("CGLAppDlg::HandleRawInput Fatal InpHidAbort Size=1024"));
    packet.size = 1023;
    decoder.Handle(packet, input);
    EXPECT_EQ(input.GetForward(), 1);
}

TEST_F(ShellInput, NewCaptureTakesTheHeldDirectionKeys)
{
    CRawInputDecoder decoder;
    decoder.Handle(RawInputPacket::Key('D', true), input);  // released while not captured: never seen
    // Reset takes the held directions as they stand when capture begins; the earlier 'D' press
    // leaves strafe at 0 afterward.
    decoder.Reset(1, 0);                                     // W held when the capture began
    decoder.Handle(RawInputPacket::Mouse(0, 3, 0), input);
    // The held W shows as forward 1 once another packet, here mouse movement, has been handled.
    EXPECT_EQ(input.GetForward(), 1);
    EXPECT_EQ(input.GetStrafe(), 0);
    decoder.Handle(RawInputPacket::Key('W', false), input);
    // A later raw release of W clears the forward axis that Reset set.
    EXPECT_EQ(input.GetForward(), 0);
}
