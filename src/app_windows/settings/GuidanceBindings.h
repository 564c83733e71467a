// The settings bindings of the turn-warning, speed-warning, safety-view, lane-assist and map-display
// pages. Most mirror one setting of the store; the turn warnings go through the GPS manager, which keeps
// the warning distances live, the safety view also sets the manager's distance, and the map bindings
// change the current map's view (its route arrows, its place layers, its style) so that the change shows
// at once.
//
// Without a running guidance module or a current map the settings are still written and the live step
// is skipped; the turn warnings then load and save the stored "Cutoff<n>" keys themselves.
//
// User-interface thread only, like the table.
#pragma once

class SettingBindingTable;

// The 30 bindings, in the table's registration order.
void RegisterGuidanceBindings(SettingBindingTable& table);
