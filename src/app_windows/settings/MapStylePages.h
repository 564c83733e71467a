// The map-style page: the day and night styles shown by name and thumbnail ("map_style_<name>"), stepped
// through the installed sheets with the Up and Down buttons (clamped at both ends) and stored only when
// the page is saved. The list of sheets is read anew at every use. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

class QorWidget;

int32_t PopulateMapStylesPage(QorWidget* source, QorWidget* page);
int32_t UpdateMapStyle(QorWidget* source, QorWidget* page);
int32_t UpdateMapDayStyle(QorWidget* source, QorWidget* page);
int32_t UpdateMapNightStyle(QorWidget* source, QorWidget* page);

void ShowMapStyles(QorWidget* page);
void ShowMapStyle(const std::string& name, QorWidget* thumbnail, QorWidget* label);
// The first installed sheet of that name; 0 when none is.
int32_t FindMapStyleIndex(const std::string& name);
// The name of installed sheet index; empty past the list.
std::string GetMapStyleName(int32_t index);
