// Builds only as part of the compile checks (CMakeLists.txt), against the watcher layer: the
// headers of its own folder and those below it are found; a header of the window layer (here
// named in a file of another suffix), of a peer, or of ImGui is not. Without QM_CASE_* defined
// the file is the control and compiles.
#include "core/text.hpp"
#include "update/update.hpp"
#include "watcher/watcher.hpp"

#if defined(QM_CASE_UI_THROUGH_INL)
#include "layer_include.inl"
#elif defined(QM_CASE_PEER)
#include "online/online.hpp"
#elif defined(QM_CASE_IMGUI)
#include <imgui.h>
#endif
