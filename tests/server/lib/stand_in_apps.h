#pragma once

#include "stand_in_types.h"

namespace testserver {

class StandInServer;

// The apps the settings and toolbox pages recommend, for the deployment file's
// "recommended_apps": each with a picture ("/setup/apps/<id>.png") and a page of its own
// ("/setup/apps/<id>.html") on this server, served as public web files.
Json putStandInRecommendedApps(StandInServer& server);

} // namespace testserver
