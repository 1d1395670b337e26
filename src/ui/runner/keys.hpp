// The toolkit's input made from the events in the order the system delivered them, however
// many come before one frame. The toolkit sees a state per frame, so a frame takes events
// only as far as they can all be seen in their order; the rest wait for the next frame: a
// key or button pressed and released before the next frame is held down for one whole
// frame, so that a quick tap or click counts, and a click's keys follow the click.
#pragma once

#include <cfloat>
#include <vector>

#include "ui/runner/runner.hpp"

struct ImGuiIO;

namespace qm {

// The pointer as the events taken so far leave it, in the window's coordinates.
struct PointerState {
    float x = -FLT_MAX, y = -FLT_MAX;  // not over the window
    bool down[5] = {};                 // by mouse::kPrimary, ...
};

// Moves the next frame's share of `pending` into `frame` (presses of keys and buttons, and
// wheel steps; releases, typed characters and moves left out), and applies it: keys, wheel and
// typed text to the toolkit, the pointer to `pointer` and from there to the toolkit. The share
// ends before the first event the toolkit would see out of its order:
// - a key or button that changed already in this frame (a tap's release);
// - a key press after another key's press, after typed text or after a button changed (the
//   click moves the focus first);
// - typed text after a key press or a button change;
// - a modifier change after a key press, typed text, a button change or a wheel step (they
//   saw the modifiers as they were);
// - a button change after a key press or typed text;
// - a pointer move or wheel step after a button change (the click is where it was made), or
//   after a key press or typed text; a pointer move after a wheel step.
// The first event is always taken.
void take_frame_input(std::vector<InputEvent>& pending, std::vector<InputEvent>& frame, PointerState& pointer,
                      ImGuiIO& io);

// Whether `button` is down once every event of `pending` has been taken after `pointer`.
bool button_down_after(const PointerState& pointer, const std::vector<InputEvent>& pending, int button);

// With keyboard navigation on, Enter activates the focused control as Space does. Called just
// before the frame starts (the window's backend clears the navigation inputs in its own).
void enter_activates(ImGuiIO& io);

// The program's key for a GLFW key code; Unknown for codes it has no key for.
Key key_from_glfw(int code);

// The toolkit's named keys as the program's key codes (in place of the window backend's map).
void map_keys(ImGuiIO& io);

}  // namespace qm
