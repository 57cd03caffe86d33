#pragma once
#include "foundation/core/InputState.h"
#include "foundation/math/Vec3.h"

#include <functional>
#include <string>

class CSplineDot;

// One reading of the input controller, as the editing feed needs it.
struct TrackEditInput {
    int x = 0, y = 0; // cursor in window pixels
    int button = 0;   // button event; 1 is the left button down
    int modifier = 0; // 8 Backspace or Ctrl, 4 Shift, 46 Delete
    bool backspace = false; // modifier 8 comes from a real Backspace
    int key = 0;
    CInputState::KeyPresses presses; // made since the last reading
};

// The view the pointer is picked in: when it changes, the cursor marker is
// picked again under the still pointer.
struct TrackEditView {
    float modelView[16] = {};
    float projection[16] = {};
    int viewport[4] = {};
    bool operator==(const TrackEditView&) const = default;
};

// What the frame knows at a 10 ms step.
struct TrackEditState {
    bool editMode = false;
    bool captured = false;
    bool radarTookInput = false;
    TrackEditView view;
};

// Turns the user's input into editing calls on the edited track set, at most
// every 10 ms. Each press of Delete, Backspace or 'O' is sent once, in press order,
// with the code it gave when it was made. Remembers the last cursor, key code and
// button state, so each other change is sent once. While the pointer is on no
// ground (over the sky) the keys' presses are dropped, and a press of the button
// made there is sent neither down nor up.
class CTrackEditFeed {
public:
    // The world point under a window point (the ground lifted by 75 where the
    // pointer's ray first meets it); false when there is none.
    using Picker = std::function<bool(int x, int y, CVec3& point)>;
    // The panel's item text for (page, name); "" when there is none.
    using Lookup = std::function<std::string(const char* page, const char* name)>;

    static constexpr double kNearest = 100.0;
    static constexpr double kFarthest = 250000.0;

    // Reads the input for one step, taking the presses queued there.
    static TrackEditInput Read(CInputState& input);

    // One 10 ms step. The panel's "Clear", "Undo" and "Redo" buttons are looked up
    // (and so consumed) every step and act only in edit mode ("Clear" when the set
    // has hosts). The set
    // is fed only in edit mode, without capture, when the radar did not take the
    // input; presses read in any other step are dropped.
    void Step(CSplineDot& set, const TrackEditInput& in, const TrackEditState& state, const CVec3& eye,
              const Picker& pick, const Lookup& lookup);
    // The feeding part of Step: presses and keys, cursor moves and button edges, in
    // that order.
    void Feed(CSplineDot& set, const TrackEditInput& in, const CVec3& eye, const Picker& pick,
              const TrackEditView& view = {});

    // Modifier OR key, where modifier 8 counts only for a real Backspace (Ctrl is
    // the radar's, and would remove the picked host).
    static int KeyCode(const TrackEditInput& in);
    // The codes that edit the set (Delete, Backspace, 'O', Undo, Redo): sent only
    // for presses.
    static bool IsPressOnly(int code);

private:
    // The panel's "Undo" and "Redo".
    static void PanelHistory(CSplineDot& set, const TrackEditState& state, const Lookup& lookup);
    // A new pointer position, picked on the ground or on none, goes to the set
    // (with the button as it was before this step); with the button up, so does
    // the pointer picked again in a view that changed since the last pick.
    void MoveCursor(CSplineDot& set, const TrackEditInput& in, const CVec3& eye, const Picker& pick,
                    const TrackEditView& view);

    int m_lastX = 0, m_lastY = 0;
    TrackEditView m_lastView; // of the last pick
    int m_lastKey = 0;
    bool m_lastDown = false;
    bool m_noGround = false;       // the last pick met no ground
    bool m_pressOffGround = false; // the button held went down over no ground
};
