// The settings bindings of the fuel-cost and fuel-price pages, the sound page, the device page
// (keyboard, backlight), the diagnostics pages, the data-region page and the weather units. Most mirror
// one setting of the store; these also act at once on what uses the setting:
// - the fuel grade is checked against the grades of the country the car is in (the fuel-price client
//   resets a grade the country lacks, with a message);
// - the backlight goes through the GPS manager, which takes or releases the display's power
//   requirement;
// - mute sets the speech module's flags, so the next instruction is already silent;
// - the music volume sets the media player's level when there is one;
// - the data region makes the region tables' region current and limits the current map to it.
//
// Without a running guidance module the backlight neither loads (-1) nor saves; without region tables
// the current data region counts as 0.
//
// User-interface thread only, like the table.
#pragma once

#include <cstdint>

class SettingBindingTable;

// The 18 bindings.
void RegisterDeviceBindings(SettingBindingTable& table);

// The media player's volume level (0 loudest .. 3); the program has no media player, so none is
// installed unless a test gives one (null: none).
using MusicVolumeSetter = void (*)(int32_t level);
void SetMusicVolumeSetter(MusicVolumeSetter setter);
