// The utility module keeps the Bluetooth device finder, but the finder itself lies with the GPS input
// code, which sits above this library. That code installs its factory here; until it does, the module
// has no finder and GetBluetoothFinder answers null.
#pragma once

// What the utility module needs of a finder: deleting it through its own destructor. Finders are
// created with HeapNew and single inheritance from this class, so HeapDelete can free them.
class BluetoothFinder {
public:
    virtual ~BluetoothFinder() = default;
};

// Creates the finder suited to the installed Bluetooth stack; null when memory is exhausted.
using BluetoothFinderFactory = BluetoothFinder* (*)();

// Null uninstalls. Installed before the utility module initialises, normally at program start.
void SetBluetoothFinderFactory(BluetoothFinderFactory factory);

// The new finder from the installed factory, or null without one.
BluetoothFinder* CreateBluetoothFinder();
