// The first-run wizard's pages (GPS, units, traffic, updates, the licence text, the time zone), the
// tutorial pages, the time-zone settings page, the on-screen keyboard's language, background navigation,
// the error page and saving the current position as a favourite.
//
// Tutorials: the document "guidata_tutorials" holds the chosen "category" and the next "page" (written
// here at run time) and one declaration per category whose children are its steps ("text", "image").
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class QorWidget;
struct UIFunctionEntry;

// The licence text of a program language: "pocket_lic_" + its code + ".txt" in the info folder.
CWideString LicenceFileName(int32_t languageId);

int32_t TutorialSetCategory(QorWidget* source, QorWidget* page);
int32_t TutorialPageStep(QorWidget* source, QorWidget* page);
int32_t LoadErrorPage(QorWidget* source, QorWidget* page);
int32_t SaveCurrentLocation(QorWidget* source, QorWidget* page);
int32_t SetLanguageKeyboard(QorWidget* source, QorWidget* page);
int32_t ShowFirstRunSetupGpsPage(QorWidget* source, QorWidget* page);
int32_t SaveUnitsFirstRun(QorWidget* source, QorWidget* page);
int32_t SaveTrafficFirstRun(QorWidget* source, QorWidget* page);
int32_t ShowEULAFirstRun(QorWidget* source, QorWidget* page);
int32_t ShowSettingsTimeZone(QorWidget* source, QorWidget* page);
int32_t SaveTimeZoneInfo(QorWidget* source, QorWidget* page);
int32_t OnLoadSettingsMultitasking(QorWidget* source, QorWidget* page);
int32_t OnSaveSettingsMultitasking(QorWidget* source, QorWidget* page);

// The first-run and small pages' share of the settings pages' functions.
const UIFunctionEntry* FirstRunPageFunctions(uint32_t* count);
