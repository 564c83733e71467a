#include "map/MapContext.h"

#include <algorithm>
#include <cstdio>

#include "grfxengine/DrawStyle.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapView.h"

bool MapContext_Draws3D(const MapView* view) {
    return view != nullptr && view->Pitch() > MapView::kPitch3D && !view->IsFlat();
}

char MapContext_RoadClassLetter(int32_t roadClass) {
    static constexpr char kLetters[] = {'I', 'I', 'D', 'P', 'F', 'S', 'R', 'L'};
    return roadClass >= 1 && roadClass <= 8 ? kLetters[roadClass - 1] : 0;
}

int32_t MapContext_LayerWidth(const StyleIndex* names, const StyleTable* table, int32_t roadClass, int32_t level) {
    const char letter = MapContext_RoadClassLetter(roadClass);
    if (letter == 0 || names == nullptr || table == nullptr) return 0;
    for (int32_t layer = 4; layer >= 1; --layer) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%d_Layer%d", letter, int(level), int(layer));
        const int32_t index = names->FindNarrow(name);
        if (index < 0) continue;
        const StyleEntry* entry = table->GetEntry(index);
        if (entry == nullptr) return 0;
        DrawStyle style;
        entry->ToDrawStyle(&style);
        return style.lineWidth;
    }
    return 0;
}

int MapContext_WorldBounds(const MapView* view, const Rect& screen, Rect* world) {
    GeoPoint corners[4] = {{screen.left, screen.top},
                           {screen.right, screen.top},
                           {screen.right, screen.bottom},
                           {screen.left, screen.bottom}};
    if (view == nullptr) {
        for (GeoPoint& p : corners) p = {0, 0};
    } else {
        view->ScreenToWorld(corners, corners, 4);
    }
    Rect r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const GeoPoint& p : corners) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y);
        r.bottom = std::max(r.bottom, p.y);
    }
    *world = r;
    return r.left != r.right && r.top != r.bottom ? 1 : 0;
}
