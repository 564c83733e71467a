/*
 * Matches a declared type string against the two map-screen widgets, creating the one that fits,
 * and installs that function as the screen's widget maker; other types leave *out untouched.
 */
#include "app_widgets/AppWidgets.h"

#include "app/AppCustomWidgets.h"
#include "app_widgets/CompassWidget.h"
#include "app_widgets/MapWidget.h"
#include "dqorutil/CHeap.h"

bool MakeAppWidget(const CWideString& type, const CWideString& declPath, QorWidget** out) {
    // Compared exactly: "MapWidget" is no map widget.
    if (type.EqualsText(u"mapwidget")) {
        *out = HeapNew<MapWidget>(declPath);
        return true;
    }
    if (type.EqualsText(u"compass")) {
        *out = HeapNew<CompassWidget>(declPath);
        return true;
    }
    return false;
}

void RegisterAppWidgets() {
    SetScreenWidgetMaker(&MakeAppWidget);
}
