// liveclient --live friendsmap: the main map over the data set, centred on the friends the friends
// engine shows on the map, drawn with the friends layer into a PNG through the map tools' set-up
// (tools/mapsteps), the layer made by the hub's "Friends" factory as the program makes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AmicorMessaging;

struct FriendsMapRequest {
    std::string out;
    int32_t width = 480, height = 272;
    int32_t zoom = 12; // 1-12, 12 about 500 m across
    bool tilt = false; // the configured 3D maps' perspective
};

// "friendsmap <out.png> [--set <data set>] [--size WxH] [--zoom 1-12] [--tilt]" into the request
// (the data set is read by the caller); false for anything else.
bool ParseFriendsMap(const std::vector<std::string>& step, FriendsMapRequest* request);

// The device root the data set was opened under (ToolDataSet): the run's settings move the root to the
// host's, so the map's files are read under this one while the map is drawn.
void SetFriendsMapDeviceRoot(const std::string& root);

// Draws the map and prints "group <i> <members> "<label>" <x>,<y>" per group of the layer: 0, or 1
// with a message (no friend on the map, no map, the picture not written).
int DrawFriendsMap(AmicorMessaging& engine, const FriendsMapRequest& request);
