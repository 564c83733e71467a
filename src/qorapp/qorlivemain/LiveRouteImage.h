// The route screens' live-service route: the active trip's route asked of the live server with a
// picture of the screen's size, the picture put into the image cache as a loose file of the user's
// image folder under one name, replaced by each new answer. Installed by RegisterLiveMessaging.
//
// User-interface thread only: the request blocks it for at most the Live module's reply wait.
#pragma once

#include "app_windows/driving/RouteScreenEngines.h"

constexpr char16_t kLiveRouteImageName[] = u"liveroute";

class LiveRouteScreenEngines final : public RouteScreenEngines {
public:
    // The picture's image name, empty without a trip, an answer or a picture that could be kept.
    CWideString RequestLiveRouteImage(int32_t width, int32_t height) override;
};
