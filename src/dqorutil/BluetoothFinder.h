// The utility module keeps the Bluetooth device finder, but the finder itself lies with the GPS input
// code, which sits above this library. That code installs its factory here; until it does, the module
// has no finder and GetBluetoothFinder answers null.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// What the utility module needs of a finder: deleting it through its own destructor. Finders are
// created with HeapNew and single inheritance from this class, so HeapDelete can free them.
class BluetoothFinder {
public:
    virtual ~BluetoothFinder() = default;
    // What the device list reads: the finder brings its list up to date, then the devices by index
    // (a finder without a search of its own knows none).
    virtual void Update() {}
    virtual uint32_t DeviceCount() { return 0; }
    virtual CWideString DeviceName(uint32_t) { return CWideString(); }
};

// Creates the finder suited to the installed Bluetooth stack; null when memory is exhausted.
using BluetoothFinderFactory = BluetoothFinder* (*)();

// Null uninstalls. Installed before the utility module initialises, normally at program start.
void SetBluetoothFinderFactory(BluetoothFinderFactory factory);

// The new finder from the installed factory, or null without one.
BluetoothFinder* CreateBluetoothFinder();
