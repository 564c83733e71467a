// The map screens' widget types: "mapwidget" (MapWidget) and "compass" (CompassWidget), made ahead of
// the shell's own custom types once RegisterAppWidgets has run (the program calls it before its window
// runs; the shell links no screen).
#pragma once

#include "dqorutil/CWideString.h"

class QorWidget;

void RegisterAppWidgets();
// The maker RegisterAppWidgets installs: false for a type that is not one of the two.
bool MakeAppWidget(const CWideString& type, const CWideString& declPath, QorWidget** out);
