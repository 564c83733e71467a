// The friends layer and the map viewer's marks as the hub's drawer factories make them ("Friends" and
// "MapViewerSearch" of the provider "qorapp"). Registered with the friends engine's row.
#pragma once

#include "qorapp/qorlivemain/friendsmap/AmicorFriendsDrawer.h"

// engine: where the friends layer finds the friends engine.
void RegisterFriendsMapDrawers(FriendsEngineLookup engine);
