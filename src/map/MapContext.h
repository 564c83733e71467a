// The drawing context of a map view: a graphics context that also knows its view, the screen
// rectangle being drawn and the world rectangle it covers, and draws texts, lines, areas and images
// given at world points (micro-degrees), projecting them through the view by one rule: 3D when the
// view's pitch is above 0.001 degree and it is not flat, else 2D.
//
// The rules the context applies that need no drawing live here as functions of their own, so that
// the drawers and the tests reach them without a surface.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

class MapView;
class StyleIndex;
class StyleTable;

// The projection rule for a view (false without one).
bool MapContext_Draws3D(const MapView* view);

// The style letter of a road class (1 and 2 "I", 3 "D", 4 "P", 5 "F", 6 "S", 7 "R", 8 "L"); 0 for a
// class that has no layer style.
char MapContext_RoadClassLetter(int32_t roadClass);

// The pen width of the outermost layer style "<letter><level>_Layer<n>" (n = 4 down to 1) that the
// sheet has; 0 when none has it or the class has no letter (asked of nothing then).
int32_t MapContext_LayerWidth(const StyleIndex* names, const StyleTable* table, int32_t roadClass, int32_t level);

// The world rectangle a screen rectangle shows: the smallest and largest x and y of its four corners
// turned back into world points (all zero without a view). 1 when it has area, else 0.
int MapContext_WorldBounds(const MapView* view, const Rect& screen, Rect* world);
