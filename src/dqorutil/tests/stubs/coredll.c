/* Stands in for the device call that answers the device's unique identifier. The test sets the bytes
   and the result it answers and reads back what it was asked. */
#include <stdint.h>
#include <string.h>

enum { kIdBytes = 20, kMaxAppBytes = 64 };

static uint8_t g_id[kIdBytes];
static int32_t g_result = -1;
static uint8_t g_app[kMaxAppBytes];
static uint32_t g_appBytes;
static uint32_t g_version;
static uint32_t g_outBytes;

void coredll_set_unique_id(const uint8_t* id, int32_t result) {
    memcpy(g_id, id, kIdBytes);
    g_result = result;
}

void coredll_last_request(uint8_t* app, uint32_t* appBytes, uint32_t* version, uint32_t* outBytes) {
    memcpy(app, g_app, g_appBytes);
    *appBytes = g_appBytes;
    *version = g_version;
    *outBytes = g_outBytes;
}

int32_t GetDeviceUniqueID(const uint8_t* app, uint32_t appBytes, uint32_t version, uint8_t* out,
                          uint32_t* outBytes) {
    g_appBytes = appBytes < kMaxAppBytes ? appBytes : kMaxAppBytes;
    memcpy(g_app, app, g_appBytes);
    g_version = version;
    g_outBytes = *outBytes;
    if (g_result != 0) return g_result;
    memcpy(out, g_id, *outBytes < kIdBytes ? *outBytes : kIdBytes);
    return 0;
}
