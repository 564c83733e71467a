// The RDS-TMC receiver's driver: the calls the traffic module makes, and the window messages the
// driver posts back to the window it was opened with. On the desktop there is no receiver; the driver
// installed by default is the simulator (TmcSimulator.h), which replays recorded RDS groups from a
// file. Tests install drivers of their own.
//
// Threads: the calls come from the traffic module's window thread (and InitV4, ControlTuner and Uninit
// from its callers' threads); a driver guards its own state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/Window.h"

namespace platform::tmcdriver {

// Messages posted to the receiver window (lParam carries the value).
constexpr uint32_t kMsgFrequency = 0x9001; // tuned frequency, units of 100 kHz
constexpr uint32_t kMsgReInit = 0x9002;
constexpr uint32_t kMsgTunerReady = 0x9009;
constexpr uint32_t kMsgAdded = 0x9010;   // message id
constexpr uint32_t kMsgUpdated = 0x9011; // message id
constexpr uint32_t kMsgRemoved = 0x9012; // message id
constexpr uint32_t kMsgReceiver = 0x9020;
constexpr uint32_t kMsgStation = 0x9023;
constexpr uint32_t kMsgRawGga = 0x9030;
constexpr uint32_t kMsgRawRmc = 0x9032;
constexpr uint32_t kMsgRawGsv = 0x9033;

// Tuner commands.
constexpr int32_t kTuneFrequency = 1; // value: units of 100 kHz
constexpr int32_t kSearchUp = 16;
constexpr int32_t kSearchDown = 17;
constexpr int32_t kAutoTune = 79;

// The message record ReadTmcData fills: 164 bytes, little-endian fields at these offsets.
constexpr size_t kRecordBytes = 164;
constexpr size_t kAllDirectionsAt = 16; // int32
constexpr size_t kLocationCodeAt = 116; // uint16
constexpr size_t kEventCodesAt = 118;   // 5 x uint16
constexpr size_t kLengthCodesAt = 128;  // 5 x uint16
constexpr size_t kDirectionAt = 152;    // byte
constexpr size_t kCountryCodeAt = 154;  // byte
constexpr size_t kExtentAt = 155;       // byte
constexpr int kRecordEvents = 5;

// Raw NMEA buffers hold at most this many bytes and a terminator.
constexpr size_t kSentenceBytes = 256;
constexpr size_t kSentenceMax = 255;
constexpr size_t kStationNameChars = 9; // eight characters and a terminator

class TmcDriver {
public:
    virtual ~TmcDriver() = default;
    // 0 when the receiver opened and will post to window.
    virtual int InitV4(platform::window::HWND window, int32_t port, int32_t baud, uint32_t flags) = 0;
    // Non-zero when done.
    virtual int ReInit() = 0;
    virtual void Uninit() = 0;
    virtual void ControlTuner(int32_t command, int32_t value) = 0;
    virtual void DefineValidLtns(const uint16_t* tables, int32_t count) = 0;
    virtual void SetStationFilter(int32_t a, int32_t b) = 0;
    // Non-zero when a service provider is known; *ltn the location table number.
    virtual int GetSvcProvider(uint8_t* sid, uint8_t* ltn, char* name20) = 0;
    // 1 when the record was read.
    virtual int ReadTmcData(int32_t messageId, uint8_t* record) = 0;
    // 0 when no station; name has room for kStationNameChars.
    virtual int GetRdsStation(uint32_t* info, char16_t* name, int32_t flags) = 0;
    // Each writes one zero-terminated sentence of at most max bytes; its length (0 none).
    virtual int32_t ReadRawGGA(char* buffer, int32_t max) = 0;
    virtual int32_t ReadRawRMC(char* buffer, int32_t max) = 0;
    virtual int32_t ReadRawGSV(char* buffer, int32_t max) = 0;
};

// The driver the GpsTmc_ calls reach; null restores the simulator. Must outlive its installation.
void InstallDriver(TmcDriver* driver);
TmcDriver& CurrentDriver();

} // namespace platform::tmcdriver

// The driver's calls under the names the traffic module uses.
int GpsTmc_InitV4(platform::window::HWND window, int32_t port, int32_t baud, uint32_t flags);
int GpsTmc_ReInit();
void GpsTmc_Uninit();
void GpsTmc_ControlTuner(int32_t command, int32_t value);
void GpsTmc_DefineValidLtns(const uint16_t* tables, int32_t count);
void GpsTmc_SetStationFilter(int32_t a, int32_t b);
int GpsTmc_GetSvcProvider(uint8_t* sid, uint8_t* ltn, char* name20);
int GpsTmc_ReadTmcData(int32_t messageId, uint8_t* record);
int GpsTmc_GetRdsStation(uint32_t* info, char16_t* name, int32_t flags);
int32_t GpsTmc_ReadRawGGA(char* buffer, int32_t max);
int32_t GpsTmc_ReadRawRMC(char* buffer, int32_t max);
int32_t GpsTmc_ReadRawGSV(char* buffer, int32_t max);
