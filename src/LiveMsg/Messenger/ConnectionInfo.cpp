/*
 * Fills connection descriptions from the settings and offers the group and identity checks that
 * the messenger makes on them. ConnectionInfo_Read takes the place and manner of a link from a
 * numbered section, and its identity from "ClientInfo", the platform and the config module, so
 * indexes differ only in the first part. The text fields are written through CopyCut, which keeps
 * them terminated. The helpers take no lock, so a description shared between threads needs its
 * owner's lock.
 */
#include "LiveMsg/Messenger/ConnectionInfo.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/UtfConversion.h"

namespace {

constexpr const char* kClientSection = "ClientInfo";
constexpr const char* kSectionPrefix = "ConnectionInfo";
constexpr uint32_t kSectionBytes = 32;
constexpr uint32_t kSettingBytes = 64;

void SectionName(char (&out)[kSectionBytes], int32_t index) {
    std::snprintf(out, sizeof out, "%s%d", kSectionPrefix, int(index));
}

// Cuts at most max bytes of text into out on a UTF-8 character boundary.
void CopyCut(char* out, uint32_t outBytes, const char* text) {
    // Zeroing the whole field supplies the terminator and removes the rest of a longer earlier
    // text. A null text therefore leaves an empty field.
    std::memset(out, 0, outBytes);
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    if (n > outBytes - 1) {
        n = outBytes - 1;
        // text[n] is the first byte left out. While it is a continuation byte, the cut would split
        // a character. With 30 ASCII bytes and a two-byte character for a 32-byte field, n starts
        // at 31, steps back to 30, and the whole character is dropped.
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
}

bool ReadText(ConfigStore* store, const char* section, const char* key, char* buffer, size_t size) {
    // Callers that ignore the result still get a terminated, empty text when there is no store.
    buffer[0] = 0;
    return store != nullptr && store->GetString(section, key, buffer, size) == 1;
}

int32_t ReadInt(ConfigStore* store, const char* section, const char* key) {
    // Without a store a number reads as 0, which means not listening, not enabled and no role.
    return store != nullptr ? store->GetInt(section, key) : 0;
}

void ReadPlatformName(ConnectionInfo& info) {
    CDevicePlatform* platform = GetPlatform();
    char16_t wide[kPlatformNameBytes] = {};
    if (platform == nullptr || !platform->GetDeviceName(wide, int32_t(kPlatformNameBytes))) return;
    // The forced terminator keeps the search for the end inside the array, whatever the platform
    // wrote.
    wide[kPlatformNameBytes - 1] = 0;
    const char16_t* from = wide;
    const char16_t* end = wide;
    while (*end)
        ++end;
    // Three bytes for each UTF-16 unit are enough, since a surrogate pair takes four bytes for two
    // units. The conversion stops one byte short, so the text stays terminated before CopyCut
    // trims it to 63 bytes.
    uint8_t utf8[kPlatformNameBytes * 3] = {};
    uint8_t* to = utf8;
    Utf16ToUtf8(&from, end, &to, utf8 + sizeof utf8 - 1);
    CopyCut(info.platformName, kPlatformNameBytes, reinterpret_cast<const char*>(utf8));
}

} // namespace

bool ConnectionInfo::HasGroup(int32_t group) const {
    for (uint32_t i = 0; i < groupCount && i < kConnectionGroups; ++i)
        if (groups[i] == group) return true;
    return false;
}

void ConnectionInfo::AddGroup(int32_t group) {
    // A group beyond the fourth is dropped silently, and a repeated one takes a second place.
    if (groupCount < kConnectionGroups) groups[groupCount++] = group;
}

bool ConnectionInfo::SharesGroupWith(const ConnectionInfo& other) const {
    for (uint32_t i = 0; i < groupCount && i < kConnectionGroups; ++i)
        if (other.HasGroup(groups[i])) return true;
    return false;
}

bool ConnectionInfo::SameIdentity(const ConnectionInfo& other) const {
    // Texts compare case-sensitively. Address, password and id play no part, so the same log-in
    // from two addresses is one identity.
    return std::strcmp(screenName, other.screenName) == 0 && std::strcmp(deviceId, other.deviceId) == 0 &&
           std::strcmp(loginName, other.loginName) == 0 && loginType == other.loginType &&
           featureFlag == other.featureFlag && port == other.port;
}

void ConnectionInfo_Init(ConnectionInfo& info, uint16_t port) {
    info = ConnectionInfo();
    info.port = port;
}

void ConnectionInfo_SetText(char (&field)[kConnectionTextBytes], const char* text) {
    CopyCut(field, kConnectionTextBytes, text);
}

bool ConnectionInfo_Read(ConnectionInfo& info, int32_t index, bool forceNamed) {
    if (index < 0 || index > kConnectionInfoMaxIndex) return false;
    ConfigStore* store = GetConfigStore();
    char section[kSectionBytes];
    SectionName(section, index);
    char text[kSettingBytes];

    // One number carries two meanings: negative ends the list, any other nonzero value asks for a
    // listener. The return comes before info is touched, so the caller's description is unchanged
    // on false.
    const int32_t listen = ReadInt(store, section, "ListenForSockets");
    if (listen < 0 && index > 0) return false;
    info.listen = listen != 0;
    ReadText(store, section, "ListenerIP", text, sizeof text);
    CopyCut(info.address, kConnectionTextBytes, text);
    // Without the setting the description keeps the protocol it came with. A text other than
    // "UDP", in any case, means TCP.
    if (ReadText(store, section, "CommProtocol", text, sizeof text))
        info.protocol = strcasecmp(text, "UDP") == 0 ? kConnectionUdp : kConnectionTcp;
    info.port = uint16_t(ReadInt(store, section, "Port"));
    info.port2 = uint16_t(ReadInt(store, section, "Port2"));
    if (ReadText(store, section, "ConnectionType", text, sizeof text))
        info.connectionType = strcasecmp(text, "SDK") == 0 ? 2 : 1;
    info.enabled = ReadInt(store, section, "Enabled") != 0;

    ReadText(store, kClientSection, "ScreenName", text, sizeof text);
    CopyCut(info.screenName, kConnectionTextBytes, text);
    char deviceId[kConnectionTextBytes] = {};
    if (CDevicePlatform* platform = GetPlatform()) platform->GetDeviceId(deviceId, int32_t(sizeof deviceId));
    deviceId[kConnectionTextBytes - 1] = 0;
    CopyCut(info.deviceId, kConnectionTextBytes, deviceId);
    ReadText(store, kClientSection, "LoginName", text, sizeof text);
    CopyCut(info.loginName, kConnectionTextBytes, text);
    // The store keeps the password enciphered; the module hands it out in clear.
    char password[kConnectionTextBytes + 1] = {};
    ConfigModule::Instance().GetLoginPassword(password, kConnectionTextBytes - 1);
    CopyCut(info.password, kConnectionTextBytes, password);
    std::memset(password, 0, sizeof password);
    ReadText(store, kClientSection, "LoginType", text, sizeof text);
    // Four letters decide, in any case: "Anonymous" and "anon" both give 1. An empty or other text
    // gives 2, and forceNamed overrides the setting.
    info.loginType = (strncasecmp(text, "Anon", 4) == 0 && !forceNamed) ? 1 : 2;

    // Starting from 0 removes the default client role, so a description with none of the three
    // settings on has no role.
    info.roles = 0;
    if (ReadInt(store, kClientSection, "ActAsClient")) info.roles |= kRoleClient;
    if (ReadInt(store, kClientSection, "ActAsMonitor")) info.roles |= kRoleMonitor;
    if (ReadInt(store, kClientSection, "ActAsSimulator")) info.roles |= kRoleSimulator;
    ReadText(store, kClientSection, "DeviceType", text, sizeof text);
    info.deviceType = strcasecmp(text, "Pocket") == 0    ? kDevicePocket
                      : strcasecmp(text, "Tablet") == 0  ? kDeviceTablet
                      : strcasecmp(text, "Browser") == 0 ? kDeviceBrowser
                      : strcasecmp(text, "Phone") == 0   ? kDevicePhone
                                                         : kDeviceOther;
    // Read for completeness of the section; the type itself is always 0.
    ReadText(store, kClientSection, "VehicleType", text, sizeof text);
    info.vehicleType = 0;
    ReadPlatformName(info);
    info.featureFlag = true;
    info.compression = ReadInt(store, kClientSection, "Compression") != 0;
    return true;
}

void SetServerConnectionsEnabled(bool enabled) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return;
    for (int32_t index = 0; index <= kConnectionInfoMaxIndex; ++index) {
        char section[kSectionBytes];
        SectionName(section, index);
        // The list ends at the first negative value, here at index 0 too. Only settings change;
        // descriptions already read keep their enabled value.
        if (store->GetInt(section, "ListenForSockets") < 0) break;
        char type[kSettingBytes];
        if (!ReadText(store, section, "ConnectionType", type, sizeof type)) continue;
        if (std::strcmp(type, "SDK") != 0) Config_SetUserInt(section, "Enabled", enabled ? 1 : 0);
    }
}
