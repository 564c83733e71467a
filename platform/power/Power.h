// The handheld's power services on the desktop: the power status from the kernel's supply entries
// (/sys/class/power_supply: a line supply's "online", a battery's "capacity"), power notifications as
// messages on a POSIX message queue fed by a watcher of the login manager's PrepareForSleep signal on
// the system bus, the power requirement that keeps the display lit (the desktop window's screen saver
// stays off while one on the display device is held; headless it is only recorded), and the system's
// idle-timer reset (the shell's recorded reset).
//
// A power message, little-endian: type (32 bits), flags (32 bits), the length of the state name in
// bytes (32 bits), then the name's bytes. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::power {

// ---- the power status ----
constexpr const char* kSupplyDirVariable = "TROVELA_POWER_SUPPLY_DIR";
constexpr const char* kDefaultSupplyDir = "/sys/class/power_supply";
constexpr uint8_t kStatusUnknown = 255;
constexpr uint8_t kMaxBatteryPercent = 100;

struct PowerStatus {
    uint8_t acLine = kStatusUnknown;         // 0 off line, 1 on line
    uint8_t batteryPercent = kStatusUnknown; // 0 to 100
};

// A supply file's number, 0 to max, with surrounding blanks and one line end allowed; kStatusUnknown
// for anything else (empty, not a number, out of range).
uint8_t ParseSupplyValue(const char* text, size_t size, uint8_t max);
// The status from the supply entries under dir (null: TROVELA_POWER_SUPPLY_DIR, else the kernel's
// folder). A line supply online makes the device on line; line supplies all offline, off line. The
// first battery with a readable capacity gives the percentage. false when no entry gave a value.
bool GetPowerStatus(PowerStatus* status, const char* dir = nullptr);

// ---- power messages and their queue ----
// Message types and the notification mask.
constexpr uint32_t kPowerTransition = 1;
constexpr uint32_t kPowerResume = 2;
constexpr uint32_t kPowerStatusChange = 4;
constexpr uint32_t kPowerInfoChange = 8;
constexpr uint32_t kPowerAllNotifications = 15;
// System power states in a transition's flags.
constexpr uint32_t kStateOn = 0x10000;
constexpr uint32_t kStateSuspend = 0x200000;
constexpr uint32_t kStateUnattended = 0x400000;

constexpr size_t kMessageHeaderBytes = 12;
constexpr size_t kMaxStateNameBytes = 63;

struct PowerMessage {
    uint32_t type = 0;
    uint32_t flags = 0;
    char stateName[kMaxStateNameBytes + 1] = {}; // cut to what fits
};

// The message's bytes in out; 0 when cap is too small.
size_t EncodePowerMessage(const PowerMessage& message, uint8_t* out, size_t cap);
// false for fewer bytes than type and flags; a name longer than the bytes there is cut to them.
bool DecodePowerMessage(const uint8_t* data, size_t size, PowerMessage* message);

constexpr const char* kQueueKind = "mq";
constexpr uint32_t kQueueMessages = 200;
constexpr uint32_t kQueueMessageBytes = 1016;

class PowerQueue {
public:
    // The reading end creates the queue (mode 0600, at most kQueueMessages messages of
    // kQueueMessageBytes, fewer when the system allows fewer per queue) and drops what an earlier run
    // left in it; it removes the name when closed. A writing end only opens an existing queue. Null
    // when the name is bad, the system refuses, or the queue belongs to another user or is open to
    // others.
    static PowerQueue* Open(const char* name, bool forReading);
    ~PowerQueue();
    PowerQueue(const PowerQueue&) = delete;
    PowerQueue& operator=(const PowerQueue&) = delete;

    // Pollable for a waiting message.
    int Fd() const { return m_fd; }
    uint32_t Capacity() const { return m_capacity; }
    // The next message's size, or -1 when none waits (it never blocks).
    int32_t Receive(uint8_t* buffer, size_t capacity);
    // false when the queue is full or the message too long.
    bool Send(const uint8_t* data, size_t size);
    bool Send(const PowerMessage& message);

private:
    PowerQueue(int fd, bool reader, const char* systemName, uint32_t capacity);
    int m_fd;
    bool m_reader;
    char m_systemName[256];
    uint32_t m_capacity;
};

// An auto-reset event of this process that a queue's reader waits on beside the queue; the name is
// only its label (an event no other process may set: another run of the program cannot stop this
// one's reader).
class PowerExitEvent {
public:
    static PowerExitEvent* Create(const char* name);
    ~PowerExitEvent();
    PowerExitEvent(const PowerExitEvent&) = delete;
    PowerExitEvent& operator=(const PowerExitEvent&) = delete;
    void Set();
    const char* Name() const { return m_name; }
    int Fd() const { return m_fd; }

private:
    PowerExitEvent(int fd, const char* name);
    int m_fd;
    char m_name[64];
};

constexpr int kWaitExit = 0;
constexpr int kWaitMessage = 1;
constexpr int kWaitFailed = -1;
// Waits without a time limit for the event (which is then reset; it wins over a waiting message) or a
// message on the queue.
int WaitForExitOrMessage(PowerExitEvent* exit, PowerQueue* queue);

// ---- power notifications ----
constexpr const char* kBusAddressVariable = "TROVELA_POWER_BUS_ADDRESS";

// The bus watched for the login manager's sleep signal: address (null or empty: TROVELA_POWER_BUS_ADDRESS
// when set, else the system bus). Applies to later requests.
void SetPowerBusAddress(const char* address);

class PowerNotifications;
// Transitions (when mask holds kPowerTransition) go to the queue of that name as the sleep watcher
// sees them: PrepareForSleep true the suspend state, false the on state; only signals of the login
// manager's own name count. Null when the queue cannot be opened for writing. Without a bus the
// request still stands (messages come only from other writers of the queue).
PowerNotifications* RequestPowerNotifications(const char* queueName, uint32_t mask);
// Whether the sleep watcher runs (it found the bus).
bool WatchesSleep(const PowerNotifications* notifications);
void StopPowerNotifications(PowerNotifications* notifications);

// ---- the power requirement and the idle timer ----
constexpr const char* kDisplayDevice = "BKL1:";
constexpr int32_t kDeviceStateD0 = 0;
constexpr uint32_t kRequirementByName = 1;
using RequirementHandle = uintptr_t;

// 0 when the device or the state is not known; the display device's full power keeps it lit.
RequirementHandle SetPowerRequirement(const char* device, int32_t deviceState, uint32_t flags);
bool ReleasePowerRequirement(RequirementHandle handle);
// Some requirement keeps the display lit now.
bool DisplayKeptLit();
// Resets the system's idle timer (the shell's reset).
void SystemIdleTimerReset();

struct PowerRecord {
    uint32_t requirementsTaken = 0;
    uint32_t requirementsReleased = 0;
    uint32_t displayHolds = 0; // held now
};
PowerRecord CurrentPowerRecord();

} // namespace platform::power
