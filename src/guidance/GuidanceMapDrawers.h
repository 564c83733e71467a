// The drawers guidance offers the map: the factory lookup registered with the Map module under the
// module name "guidance". It answers "Chevron" (the vehicle chevron, fed from the guidance objects),
// "Traffic" (the traffic corridor over the alert manager's traffic events) and "Trail" (the breadcrumb
// trail of the guidance state); every other name (names compare exactly) none.
#pragma once

class ChevronSource;
class DrawerFactory;
class LaneAssistSource;

// The factory of a type name with one reference taken, or null.
DrawerFactory* Guidance_FindDrawerFactory(const char* typeName);
// Registers the lookup with the Map module (and the junction picture's source); once per program, before the
// maps read their sections.
void Guidance_RegisterMapDrawers();
// The source the made chevrons read: the scene of the guidance module's objects last published. Its
// ReadScene runs on the thread that draws the map; the objects change on the UI thread.
ChevronSource* Guidance_GetChevronSource();
// UI thread: copies the guidance objects' scene for the chevron (after each tick and change of trip).
void Guidance_PublishChevronScene();
// The source the junction pictures read: the turn view's last published junction view, on the thread
// that draws the map.
LaneAssistSource* Guidance_GetLaneAssistSource();
