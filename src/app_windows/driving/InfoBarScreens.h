// The two screens that choose what the driving screen's info bar shows: the quick popup
// "popup_infobar" (six ready layouts, opened by a tap on the info bar) and the settings page
// "settings_infobar" (a display-type list and one or two field selectors stepped with arrow buttons).
//
// Every widget looked for may be missing: it is skipped. User-interface thread only.
#pragma once

#include <cstdint>

class GuiRoot;
class QorWidget;

// The SDK info-bar mode of a row of the popup (one field or two); any other row the destination.
int32_t InfoBarMenuMode(int32_t row);
// The field kind an arrow steps to from kind, never the other side's kind (with two fields the
// kinds run 6-12, else 0-12, round).
int32_t StepInfoBarKind(int32_t kind, int32_t other, bool forward, bool twoFields);

int32_t OnClickInfoBar(QorWidget* source, QorWidget* dialog);
int32_t HandleInfoBarMenu(QorWidget* source, QorWidget* dialog);
int32_t OnLoadSettingsInfobar(QorWidget* source, QorWidget* dialog);
int32_t OnClickInfobarSetting_DisplayType(QorWidget* source, QorWidget* dialog);
int32_t OnClickInfoBarChangeSelection(QorWidget* source, QorWidget* dialog);
int32_t UpdateInfobar(QorWidget* source, QorWidget* dialog);

void BindInfoBarHandlers(GuiRoot* root);
