#include "dqorutil/BluetoothFinder.h"

#include <atomic>

namespace {

std::atomic<BluetoothFinderFactory> g_factory{nullptr};

} // namespace

void SetBluetoothFinderFactory(BluetoothFinderFactory factory) {
    g_factory.store(factory);
}

BluetoothFinder* CreateBluetoothFinder() {
    BluetoothFinderFactory factory = g_factory.load();
    return factory ? factory() : nullptr;
}
