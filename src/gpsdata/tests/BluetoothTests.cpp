/*
 * Exercises the finding, saving and opening of Bluetooth GPS devices without a radio. The devices
 * come from a text file that an environment variable points to, and a pseudo-terminal plays the
 * GPS at the other end. Each test writes that list, runs a finder or receiver over it, and checks
 * the devices, the open results or the position that reaches the store. Callbacks are plain
 * functions, so they report through globals that the fixture clears before each test. Searches and
 * read loops can end on their own time, so tests join them or wait on an event before reading
 * results.
 */
#include "gpsdata/BluetoothReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "PtyPair.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/BluetoothDevice.h"
#include "gpsdata/GPSData.h"
#include "platform/bluetooth/Bluetooth.h"
#include "platform/loader/LibraryLoader.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

// An upper bound for waits that are expected to succeed. A passing test goes on as soon as its
// event is set, so a large value costs time only on failure.
constexpr uint32_t kGenerousMs = 20000;
constexpr const char* kSaveDir = "/trovela/save/";

std::atomic<int> g_changes{0};
std::atomic<BluetoothDeviceFinder*> g_cancelOnFirstChange{nullptr};
std::atomic<int> g_searchDone{0};

// The equality holds once per count from zero, so it relies on the reset in SetUp. With no finder
// stored in g_cancelOnFirstChange it only counts. The cancel is issued from inside the change
// event, while the search is still under way.
int32_t CountChanges(uint32_t, CEventPayload*) {
    // The first change after the emptied list is the first device added.
    if (++g_changes == 2) {
        if (BluetoothDeviceFinder* f = g_cancelOnFirstChange.load()) f->CancelSearch();
    }
    return 0;
}

platform::KernelEvent g_searchDoneEvent{true, false};

// The count goes up before the event is set, so a test woken by the event already reads the new
// value.
void CountSearchDone(int32_t) {
    ++g_searchDone;
    g_searchDoneEvent.Set();
}

// Holds for 0 to 255: 17 characters and the terminator fill the buffer. A larger number is cut and
// collides with another address: 256 would end in "10", just as 16 does.
std::string AddressOf(int i) {
    char text[18];
    std::snprintf(text, sizeof text, "00:1A:7D:DA:71:%02X", i);
    return text;
}

std::u16string NameOf(const BluetoothDevice& d) {
    return std::u16string(d.GetName());
}

// Records every device it is asked to open, and opens none.
class RecordingSocketReceiver final : public BluetoothSocketReceiver {
public:
    using BluetoothSocketReceiver::BluetoothSocketReceiver;
    // Closes while the override and its members still exist. Once this destructor has finished, a
    // virtual call would no longer reach this DoOpen, and the lock and the list would be gone.
    ~RecordingSocketReceiver() override { Close(); }
    int CanOpenNow() { return CanOpen(); }
    // The qualified call bypasses the override below, so this takes the real open path whatever
    // record says.
    int OpenNow() { return BluetoothSocketReceiver::DoOpen(); }
    bool record = false;
    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    std::vector<std::string> Attempts() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_attempts;
    }

protected:
    // While recording, notes the address found in the receiver's settings at that moment and
    // reports failure. The failure is what makes a probe move on to its next device, so one probe
    // leaves the whole order of attempts behind.
    int DoOpen() override {
        if (!record) return BluetoothSocketReceiver::DoOpen();
        GpsPortConfig config;
        GetSettings(&config);
        std::lock_guard<std::mutex> hold(m_lock);
        m_attempts.push_back(config.address);
        return kOpenNotAvailable;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_attempts;
};

class OpenableSerialKind final : public BluetoothSerialReceiver {
public:
    using BluetoothSerialReceiver::BluetoothSerialReceiver;
    ~OpenableSerialKind() override { Close(); }
    int OpenNow() { return DoOpen(); }
};

class CountingExitHook final : public GpsReceiverExitHook {
public:
    void OnReadLoopEnded(GpsReceiver*) override { ended.Set(); }
    platform::KernelEvent ended{true, false};
};

const char* g_libraryDir = TROVELA_PROGRAM_LIBRARY_DIR;
// The folder source is passed as a plain function pointer, so the directory has to come from a
// global and not from a capture.
const char* LibraryDir() {
    return g_libraryDir;
}

class BluetoothTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        g_changes = 0;
        g_searchDone = 0;
        g_searchDoneEvent.Reset();
        g_cancelOnFirstChange = nullptr;
        m_list = m_dir.File("bluetooth-devices");
        // The list must exist before the variable names it. An empty list still has its "#" line
        // and yields no devices.
        WriteList({});
        setenv(platform::bluetooth::kDevicesVariable, m_list.c_str(), 1);
        if (CEventBus* bus = GetEventBus()) {
            const uint32_t id = kEventBluetoothDevicesChanged;
            bus->AddCallback(&CountChanges, &id, 1);
        }
    }
    void TearDown() override {
        // Unhooked before the base teardown, so events raised while the fixture is taken down no
        // longer reach the counter.
        if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&CountChanges);
        GpsFixture::TearDown();
        unsetenv(platform::bluetooth::kDevicesVariable);
        // Tests that set a folder source leave it set; clearing it here keeps it from leaking into
        // the next test.
        platform::SetLibraryFolderSource(nullptr);
    }
    // Replaces the whole list. A line is an address, a device path, an optional "pin=" field and
    // then the name, which may contain spaces.
    void WriteList(const std::vector<std::string>& lines) {
        std::string text = "# test devices\n";
        for (const std::string& l : lines)
            text += l + "\n";
        m_dir.Write("bluetooth-devices", text);
    }
    BluetoothDeviceFinder& Finder() { return *Store().GetBluetoothDeviceFinder(); }
    // On return a socket finder's search has ended, so its list and the counters are final. Other
    // finders are not joined here; a test using one has to wait for g_searchDoneEvent itself. A
    // failed assertion leaves only this helper, not the calling test.
    void Search(BluetoothDeviceFinder& finder) {
        ASSERT_EQ(finder.FindDevices(&CountSearchDone), 1);
        if (auto* socket = dynamic_cast<SocketBluetoothFinder*>(&finder)) socket->JoinSearch();
    }
    void SaveDevice(const std::string& address, const char* name) {
        SocketBluetoothDevice d;
        uint8_t written[6], stack[8];
        ASSERT_TRUE(platform::bluetooth::ParseAddress(address.c_str(), written));
        // The socket kind takes its address in the stack's eight-byte form, not in the six bytes
        // as written, so the parsed address is converted first.
        platform::bluetooth::ToStackAddress(written, stack);
        d.SetAddress(stack);
        // Widens char by char, which is right for ASCII names only.
        std::u16string n(name, name + std::strlen(name));
        d.SetName(n.c_str(), uint32_t(n.size()));
        ASSERT_EQ(SaveBluetoothDevice(d, kSaveDir), 1);
    }

    std::string m_list;
    gpstest::PtyPair m_pty;
};

// Both kinds save to the same file and are told apart by size: a four-byte size word plus a body
// of 520 bytes for the socket kind (524) or 518 for the other (522). The order of the cases
// matters, because the check after the loop needs the 518 body to be the last one written.
TEST_F(BluetoothTest, DeviceRecordsRoundTripOnlyIntoTheirOwnKind) {
    const uint8_t address[8] = {0x13, 0x71, 0xda, 0x7d, 0x1a, 0x00, 0, 0};
    SocketBluetoothDevice socketKind;
    BtDeviceRecord widcommKind;
    struct Case {
        BluetoothDevice* record;
        size_t fileBytes;
    } cases[] = {{&socketKind, 524}, {&widcommKind, 522}};
    for (const Case& c : cases) {
        c.record->SetAddress(address);
        c.record->SetName(u"GPS 10X", 7);
        ASSERT_EQ(SaveBluetoothDevice(*c.record, kSaveDir), 1);
        EXPECT_EQ(m_dir.Read("trovela/save/btaddress.dat").size(), c.fileBytes);
        std::unique_ptr<BluetoothDevice> back = CloneBluetoothDevice(*c.record, false);
        ASSERT_EQ(LoadBluetoothDevice(*back, kSaveDir), 1);
        EXPECT_EQ(NameOf(*back), u"GPS 10X");
        // Compares only as many address bytes as the record's kind has, since the two kinds differ
        // in length.
        EXPECT_EQ(std::memcmp(back->GetAddress(), address, BluetoothAddressBytes(*back)), 0);
    }
    // The last file written is the 518 kind: the socket kind refuses it and stays as it was.
    SocketBluetoothDevice other;
    other.SetName(u"Kept", 4);
    EXPECT_EQ(LoadBluetoothDevice(other, kSaveDir), 0);
    EXPECT_EQ(NameOf(other), u"Kept");
}

TEST_F(BluetoothTest, BadDeviceFilesLoadNothing) {
    SocketBluetoothDevice good;
    good.SetName(u"GPS", 3);
    ASSERT_EQ(SaveBluetoothDevice(good, kSaveDir), 1);
    const std::string bytes = m_dir.Read("trovela/save/btaddress.dat");
    ASSERT_EQ(bytes.size(), 524u);
    const std::string bad[] = {
        bytes.substr(0, 300),                                 // a cut body
        std::string("\x09\x02\x00\x00", 4) + bytes.substr(4), // another size word
        std::string("\x08\x02\x00\x01", 4) + bytes.substr(4), // a size word of another magnitude
        "",                                                   // empty
        bytes.substr(0, 3),                                   // a cut size word
    };
    // The name set beforehand shows that a refused file leaves the record untouched and not half
    // filled.
    for (const std::string& b : bad) {
        m_dir.Write("trovela/save/btaddress.dat", b);
        SocketBluetoothDevice record;
        record.SetName(u"Before", 6);
        EXPECT_EQ(LoadBluetoothDevice(record, kSaveDir), 0) << b.size();
        EXPECT_EQ(NameOf(record), u"Before") << b.size();
    }
    // A name without a terminator comes back terminated within its field.
    std::string unterminated = bytes;
    // Fills all 256 characters of the name, bytes 4 to 515, and leaves the address behind it
    // alone. Loading gives 255 letters because the last slot has to hold the terminator.
    for (size_t i = 4; i < 4 + 512; i += 2)
        unterminated[i] = 'n', unterminated[i + 1] = 0;
    m_dir.Write("trovela/save/btaddress.dat", unterminated);
    SocketBluetoothDevice record;
    ASSERT_EQ(LoadBluetoothDevice(record, kSaveDir), 1);
    EXPECT_EQ(NameOf(record), std::u16string(255, u'n'));
}

TEST_F(BluetoothTest, ASearchListsTheFirstTwentyDevicesAndTellsOfEachAddition) {
    std::vector<std::string> lines;
    // Five more than the finder keeps, so index 19 is the last device and index 20 answers null.
    for (int i = 0; i < 25; ++i)
        lines.push_back(AddressOf(i) + " /dev/null Device " + std::to_string(i));
    lines.push_back("not-an-address /dev/null Broken");
    WriteList(lines);
    SocketBluetoothFinder finder;
    Search(finder);
    EXPECT_EQ(finder.DeviceCount(), 20u);
    EXPECT_EQ(finder.GetDeviceName(19).GetNarrowText(), std::string("Device 19"));
    EXPECT_EQ(finder.GetDevice(20), nullptr);
    // The emptied list, then one event per device added.
    EXPECT_EQ(g_changes.load(), 21);
    EXPECT_EQ(g_searchDone.load(), 1);
    // A new search empties the list first.
    WriteList({AddressOf(1) + " /dev/null One"});
    Search(finder);
    EXPECT_EQ(finder.DeviceCount(), 1u);
    EXPECT_EQ(g_searchDone.load(), 2);
}

TEST_F(BluetoothTest, ACancelledSearchStopsAndDoesNotCallBack) {
    WriteList({AddressOf(1) + " /dev/null One", AddressOf(2) + " /dev/null Two",
               AddressOf(3) + " /dev/null Three"});
    SocketBluetoothFinder finder;
    // Must be set before the search starts. The first event is the emptied list and the second is
    // device One, so the cancel arrives with one device listed and Two and Three still to come.
    g_cancelOnFirstChange = &finder;
    Search(finder);
    EXPECT_EQ(finder.DeviceCount(), 1u);
    // Final at this point, because Search has joined the finder and no late callback can follow.
    EXPECT_EQ(g_searchDone.load(), 0);
    EXPECT_FALSE(finder.IsSearching());
}

TEST_F(BluetoothTest, WidcommReportsAreKeptByAddressWhateverTheirNames) {
    WidcommBluetoothFinder finder;
    // Hands records straight to the finder's callback, so no helper library is needed. The record
    // starts zeroed, which terminates the name although only its characters are copied.
    auto report = [&finder](const char16_t* name, uint8_t last) {
        WidcommBluetoothFinder::FoundRecord r{};
        std::u16string n(name);
        std::memcpy(r.name, n.data(), n.size() * sizeof(char16_t));
        const uint8_t address[6] = {0x00, 0x1a, 0x7d, 0xda, 0x71, last};
        std::memcpy(r.address, address, 6);
        finder.OnDeviceFound(&r);
    };
    report(u"GPS 10X", 1);
    report(u"GPS", 2);
    // Same address as the first report, so the count stays at two and the first name is kept.
    report(u"GPS 10X again", 1);
    ASSERT_EQ(finder.DeviceCount(), 2u);
    EXPECT_EQ(std::u16string(finder.GetDeviceName(0).GetBuffer()), u"GPS 10X");
    EXPECT_EQ(std::u16string(finder.GetDeviceName(1).GetBuffer()), u"GPS");
    // Adds 27 new addresses under one name, 29 in all, so the list has to stop at its limit.
    for (uint8_t i = 3; i < 30; ++i)
        report(u"More", i);
    EXPECT_EQ(finder.DeviceCount(), BluetoothDeviceFinder::kMaxDevices);
}

TEST_F(BluetoothTest, TheSocketReceiverStaysShutWithNoDeviceToTry) {
    RecordingSocketReceiver receiver(&Store());
    EXPECT_EQ(receiver.CanOpenNow(), 0);
    // With an empty list and no saved device, Open must return without signalling completion or
    // changing the state.
    receiver.Open();
    EXPECT_EQ(receiver.OpenDoneEvent().IsSet(), false);
    EXPECT_EQ(receiver.GetState(), 0);
}

TEST_F(BluetoothTest, AProbeTriesTheSavedDeviceFirstThenEachFoundOne) {
    WriteList({AddressOf(1) + " /dev/null One", AddressOf(2) + " /dev/null Two",
               AddressOf(3) + " /dev/null Three"});
    SaveDevice(AddressOf(9), "Saved");
    RecordingSocketReceiver receiver(&Store());
    receiver.record = true;
    // One saved device and three found ones. The saved address is not in the list, so its place at
    // the front can only come from the saved file.
    EXPECT_EQ(receiver.GetProbeCount(nullptr), 4);
    EXPECT_EQ(receiver.Probe(nullptr), 0);
    EXPECT_EQ(receiver.Attempts(),
              (std::vector<std::string>{AddressOf(9), AddressOf(1), AddressOf(2), AddressOf(3)}));
}

TEST_F(BluetoothTest, ConcurrentNmeaFromTheDeviceReachesTheStoreUntilThePeerHangsUp) {
    WriteList({AddressOf(4) + " " + m_pty.Path() + " GPS Mouse"});
    GPSData& store = Store();
    GpsPortConfig config;
    config.type = kReceiverBluetooth;
    std::snprintf(config.address, sizeof config.address, "%s", AddressOf(4).c_str());
    std::snprintf(config.name, sizeof config.name, "GPS Mouse");
    store.SelectReceiver(config);
    ASSERT_EQ(store.GetActiveType(), kReceiverBluetooth);
    GpsReceiver* receiver = store.FindReceiver(kReceiverBluetooth);
    ASSERT_TRUE(m_dir.Read("trovela/save/btaddress.dat").size() == 524u);
    CountingExitHook hook;
    // Hooked before opening, so the end of the read loop cannot be missed.
    receiver->SetExitHook(&hook);
    store.OpenGps();
    ASSERT_TRUE(receiver->WaitOpened(kGenerousMs));
    ASSERT_EQ(store.IsReceiverOpen(), kReceiverBluetooth);
    for (const char* body : {"GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1",
                             "GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A"}) {
        // Reset before sending: an event left from the previous sentence would end the wait early,
        // and a reset after sending could wipe out the new one. The GSA goes first because a
        // position is only given once a fix kind is known.
        receiver->DataEvent().Reset();
        m_pty.Send(Line(body));
        ASSERT_EQ(WaitForSingleObject(&receiver->DataEvent(), kGenerousMs), kWaitObject0);
    }
    int32_t lat = 0, lon = 0;
    ASSERT_EQ(store.GetPosition(&lat, &lon, nullptr), 1);
    // 4344.6160 is 43 degrees and 44.6160 minutes; 44.6160 / 60 = 0.7436, so 43743600
    // micro-degrees, give or take one for rounding.
    EXPECT_NEAR(lat, 43743600, 1);
    m_pty.HangUp();
    ASSERT_EQ(WaitForSingleObject(&hook.ended, kGenerousMs), kWaitObject0);
    EXPECT_EQ(store.IsReceiverOpen(), 0);
    EXPECT_EQ(store.GetPosition(nullptr, nullptr, nullptr), 0);
    store.CloseGps();
    // The hook lives on this test's stack while the receiver belongs to the store, so it must be
    // detached before the test returns.
    receiver->SetExitHook(nullptr);
}

TEST_F(BluetoothTest, APinOfUpToSixteenCharactersOpensADeviceThatAsksForIt) {
    const std::string pin16 = "0123456789abcdef";
    WriteList({AddressOf(5) + " " + m_pty.Path() + " pin=" + pin16 + " Locked GPS"});
    SaveDevice(AddressOf(5), "Locked GPS");
    // The right PIN opens the device only while the setting is on. The last case adds a
    // seventeenth character to the right PIN: it must be refused, not cut to the sixteen that
    // would match.
    struct Case {
        int setPin;
        std::string pin;
        int opened;
    } cases[] = {{1, pin16, kOpenOk},
                 {0, pin16, kOpenNotAvailable},
                 {1, "0000", kOpenNotAvailable},
                 {1, pin16 + "0", kOpenNotAvailable}};
    for (const Case& c : cases) {
        SetInt("GPSInfo", "BTSetPIN", c.setPin);
        SetText("GPSInfo", "BTPIN", c.pin.c_str());
        RecordingSocketReceiver receiver(&Store());
        ASSERT_EQ(receiver.CanOpenNow(), 1);
        EXPECT_EQ(receiver.OpenNow(), c.opened) << c.pin << " " << c.setPin;
        // Closes the device before the next case opens the same pseudo-terminal.
        receiver.Close();
    }
}

TEST_F(BluetoothTest, TheSerialKindOpensTheDevicesVirtualPortAt4800) {
    platform::SetLibraryFolderSource(&LibraryDir);
    WriteList({AddressOf(6) + " /dev/null Other", AddressOf(7) + " " + m_pty.Path() + " GPS Mouse"});
    OpenableSerialKind receiver(&Store());
    EXPECT_EQ(receiver.GetState(), 0);
    BtDeviceRecord device;
    uint8_t written[6];
    ASSERT_TRUE(platform::bluetooth::ParseAddress(AddressOf(7).c_str(), written));
    // This kind takes the address bytes as written, without the conversion that SaveDevice needs
    // for the socket kind.
    device.SetAddress(written);
    ASSERT_TRUE(receiver.ConfigureForDevice(device));
    // Virtual ports follow the order of the list: the device is second, at index 1, hence the
    // first virtual port plus one.
    EXPECT_EQ(receiver.PortNumber(), platform::bluetooth::kFirstVirtualPort + 1);
    EXPECT_EQ(receiver.BaudRate(), 4800);
    char path[256];
    ASSERT_TRUE(SerialReceiver::DevicePathOf(receiver.PortNumber(), path, sizeof path));
    EXPECT_EQ(std::string(path), m_pty.Path());
    EXPECT_EQ(receiver.OpenNow(), kOpenOk);
    EXPECT_EQ(receiver.GetState(), kReceiverBluetooth);
    // The device's tty is no serial port of the cable search.
    CDynArray<int32_t> ports;
    SerialReceiver::GetComPortList(ports);
    for (uint32_t i = 0; i < ports.Count(); ++i)
        EXPECT_NE(ports[i], receiver.PortNumber());
    // A device the stack does not know has no port.
    written[5] ^= 0xFF;
    device.SetAddress(written);
    EXPECT_FALSE(receiver.ConfigureForDevice(device));
}

TEST_F(BluetoothTest, TheHelperLibrarySearchReportsTheListedDevices) {
    platform::SetLibraryFolderSource(&LibraryDir);
    WriteList({AddressOf(1) + " /dev/null GPS 10X", AddressOf(2) + " /dev/null GPS"});
    WidcommBluetoothFinder finder;
    ASSERT_EQ(finder.FindDevices(&CountSearchDone), 1);
    // The search reports its end through the callback, and Search would not join this kind of
    // finder, so the device list is read only after the event.
    ASSERT_EQ(WaitForSingleObject(&g_searchDoneEvent, kGenerousMs), kWaitObject0);
    ASSERT_EQ(g_searchDone.load(), 1);
    EXPECT_EQ(finder.DeviceCount(), 2u);
    EXPECT_EQ(std::u16string(finder.GetDeviceName(1).GetBuffer()), u"GPS");
}

} // namespace
