// The driving screen's library seen from the program: its one registration, called before the
// program's window runs (tests call it too).
#pragma once

// The navigation screen controller's row of the hub and the driving screen's step of the UI end.
// Any number of calls registers once.
void RegisterDrivingScreen();

class GuiRoot;
// The driving documents' UI functions bound in the root's table.
void BindDrivingUIHandlers(GuiRoot* root);
