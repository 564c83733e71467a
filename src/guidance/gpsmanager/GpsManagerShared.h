// What the GPS manager's two source files share.
#pragma once

// The guidance state is in walking mode.
bool GpsManager_Walking();
// A recorded track or the route demo plays.
bool GpsManager_PlaybackRuns();
