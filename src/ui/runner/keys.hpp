// Key state for the toolkit, made from the input events in the order the system delivered
// them. A key pressed and released before the next frame is held down for one whole frame,
// so that a quick tap reaches the focused control or text field.
#pragma once

#include <vector>

#include "ui/runner/runner.hpp"

struct ImGuiIO;

namespace qm {

// Moves the next frame's share of `pending` into `frame` (key releases and typed characters
// left out) and applies the key changes among it to the toolkit's key state and the characters
// to its text input. A key changes at most once in a frame: its next press or release waits,
// with everything after it, for the next frame.
void take_frame_input(std::vector<InputEvent>& pending, std::vector<InputEvent>& frame, ImGuiIO& io);

// With keyboard navigation on, Enter activates the focused control as Space does. Called just
// before the frame starts (the window's backend clears the navigation inputs in its own).
void enter_activates(ImGuiIO& io);

// The program's key for a GLFW key code; Unknown for codes it has no key for.
Key key_from_glfw(int code);

// The toolkit's named keys as the program's key codes (in place of the window backend's map).
void map_keys(ImGuiIO& io);

}  // namespace qm
