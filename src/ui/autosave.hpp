// Saving the live settings: once per frame, and when the App is destroyed.
#pragma once

#include "ui/app.hpp"

namespace qm {

// Called as the last step of every frame. The comparison with the saved copy and the
// delayed write come with the next step of the program; until then it changes nothing.
void autosave(App& app);

// Writes the settings at once when a change is pending (the App's destruction).
void shutdown_save(App& app);

}  // namespace qm
