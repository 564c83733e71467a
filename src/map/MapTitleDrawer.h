// The map's title: one line of text across the top of the map, over everything drawn before it. The
// map images made for client programs carry their caller's title this way (MapInstance::SetMapTitle
// shows the drawer and sets its text); a map whose configuration holds no "MapTitle" section has none.
//
// Threads: SetTitle on the UI thread, Draw on the thread that draws the view (as the other drawers: the
// view is not drawn while its caller renders an image).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "map/MapDrawer.h"

class MapTitleDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "MapTitle";
    static constexpr const char* kStyleName = "MapTitle";
    // A sheet without a title style of its own shows the title in the stop labels' look.
    static constexpr const char* kFallbackStyleName = "MapStopLabel";
    // Pixels between the view's top edge and the text's box, and the box's height.
    static constexpr int32_t kTopMargin = 4;
    static constexpr int32_t kLineHeight = 24;

    // The text as given (UTF-16); null leaves it as it was.
    void SetTitle(const char16_t* title);
    const CWideString& Title() const { return m_title; }

    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    // Nothing for an empty title; else the title centred in a line at the top of the view. 0.
    int Draw(MapContext* context) override;
    int32_t Style() const { return m_style; }

private:
    CWideString m_title;
    int32_t m_style = -1;
};
