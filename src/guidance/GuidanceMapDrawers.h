// The drawers guidance offers the map: the factory lookup registered with the Map module under the
// module name "guidance". It answers "Chevron" (the vehicle chevron, fed from the guidance objects)
// and "Traffic" and "Trail", whose factories make no drawer until their classes exist; every other
// name (names compare exactly) none.
#pragma once

class ChevronSource;
class DrawerFactory;

// The factory of a type name with one reference taken, or null.
DrawerFactory* Guidance_FindDrawerFactory(const char* typeName);
// Registers the lookup with the Map module; once per program, before the maps read their sections.
void Guidance_RegisterMapDrawers();
// The source the made chevrons read: the guidance module's objects.
ChevronSource* Guidance_GetChevronSource();
