// Where the pages get what they reach of the App: the shared PageContext the App serves, and
// each page's own part, built for one frame by the builder of its state's type. A page whose
// draw function takes only the shared part needs no builder here.
#pragma once

#include <memory>

#include "ui/app.hpp"
#include "ui/pages/update_ui.hpp"

namespace qm {

// The shared part, served by `app` (which must outlive it).
std::unique_ptr<PageContext> make_page_context(App& app);

// The pages' own parts, by the type of the page's state. Their references point into the
// App, which outlives the actions that capture them; values are this frame's.
CrosshairNeeds page_needs(App& app, const CrosshairView& page);
BindsNeeds page_needs(App& app, const BindsEditor& page);
ScriptsNeeds page_needs(App& app, const ScriptsPage& page);
ServersNeeds page_needs(App& app, const ServersPage& page);
CloudNeeds page_needs(App& app, const CloudPage& page);
VisualsNeeds page_needs(App& app, const VisualsPage& page);
ConfigsNeeds page_needs(App& app, const ConfigsPage& page);
MiscNeeds page_needs(App& app, const MiscPage& page);
LoginNeeds page_needs(App& app, const LoginPage& page);
UpdateNeeds page_needs(App& app, const UpdatePage& page);

}  // namespace qm
