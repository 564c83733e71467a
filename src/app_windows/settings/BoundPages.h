// The settings pages whose widgets carry their values through the settings binding table: the load
// (every bound widget of the page selects what its binding reads) and the save (every shown bound widget
// hands its selection to its binding).
//
// The load is the map-browsing screens' "PopulateDialog" family; until those screens hand their
// functions over, the registry binds this one under those names.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;
struct UIFunctionEntry;

int32_t PopulateDialog(QorWidget* source, QorWidget* page);
// Also bound as "SaveCheckForUpdates". The change mask of the page's saves.
int32_t SaveDialog(QorWidget* source, QorWidget* page);

// "LoadInternalSettings" (the handler of "PopulateDialog" and its aliases) for the map-browsing group.
const UIFunctionEntry* BoundPageLoadFunctions(uint32_t* count);
