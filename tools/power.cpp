// The navigator's power side from the command line: the power status it reads, the sun times its day
// and night follow, and transitions posted to a running navigator's power queue (as the platform's
// sleep watcher posts them).
//
// Usage: power status                          prints "ac <0|1|unknown> battery <n|unknown>"
//        power sun <yyyy-mm-dd> <lat,lon>       prints "sunrise <h> sunset <h> override <-1|0|1>" (hours
//                                              of universal time; -1 the sun stays down, 1 up)
//        power post on|suspend|unattended [queue]
//                                              posts the transition to the queue ("PowerMsgQueue")
// The supply folder is TROVELA_POWER_SUPPLY_DIR when set, else /sys/class/power_supply.
//
// Exit status: 0 done; 1 no running navigator's queue (or it is full); 2 a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guidance/gpsmanager/GpsManager.h"
#include "platform/power/Power.h"

namespace {

namespace power = platform::power;

constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

int Usage() {
    std::fprintf(stderr, "usage: power status\n"
                         "       power sun <yyyy-mm-dd> <lat,lon>\n"
                         "       power post on|suspend|unattended [queue]\n");
    return kUsage;
}

void PrintValue(const char* name, uint8_t value) {
    if (value == power::kStatusUnknown)
        std::printf("%s unknown", name);
    else
        std::printf("%s %u", name, unsigned(value));
}

int Status() {
    power::PowerStatus status;
    power::GetPowerStatus(&status);
    PrintValue("ac", status.acLine);
    std::printf(" ");
    PrintValue("battery", status.batteryPercent);
    std::printf("\n");
    return 0;
}

bool ParseDate(const char* text, int* year, int* month, int* day) {
    char tail = 0;
    if (std::sscanf(text, "%4d-%2d-%2d%c", year, month, day, &tail) != 3) return false;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > kDays[*month - 1]) return false;
    const bool leap = *year % 4 == 0 && (*year % 100 != 0 || *year % 400 == 0);
    return *month != 2 || *day < 29 || leap;
}

bool ParsePoint(const char* text, double* lat, double* lon) {
    char* end = nullptr;
    *lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    *lon = std::strtod(second, &end);
    if (end == second || *end != '\0') return false;
    return *lat >= -kMaxLatitude && *lat <= kMaxLatitude && *lon >= -kMaxLongitude && *lon <= kMaxLongitude;
}

int Sun(const char* dateText, const char* pointText) {
    int year = 0, month = 0, day = 0;
    double lat = 0.0, lon = 0.0;
    if (!ParseDate(dateText, &year, &month, &day)) {
        std::fprintf(stderr, "power: '%s' is not a date (yyyy-mm-dd)\n", dateText);
        return Usage();
    }
    if (!ParsePoint(pointText, &lat, &lon)) {
        std::fprintf(stderr, "power: '%s' is not a point (lat,lon in degrees)\n", pointText);
        return Usage();
    }
    double sunrise = 0.0, sunset = 0.0;
    const int result = ComputeSunriseSunset(year, month, day, lon, lat, &sunrise, &sunset);
    std::printf("sunrise %.2f sunset %.2f override %d\n", sunrise, sunset, result);
    return 0;
}

int Post(const char* state, const char* queueName) {
    power::PowerMessage message;
    message.type = power::kPowerTransition;
    if (std::strcmp(state, "on") == 0) {
        message.flags = power::kStateOn;
    } else if (std::strcmp(state, "suspend") == 0) {
        message.flags = power::kStateSuspend;
    } else if (std::strcmp(state, "unattended") == 0) {
        message.flags = power::kStateUnattended;
    } else {
        std::fprintf(stderr, "power: '%s' is no state (on, suspend, unattended)\n", state);
        return Usage();
    }
    std::snprintf(message.stateName, sizeof message.stateName, "%s", state);
    power::PowerQueue* queue = power::PowerQueue::Open(queueName, false);
    if (queue == nullptr) {
        std::fprintf(stderr, "power: no running navigator reads the queue '%s'\n", queueName);
        return kFailed;
    }
    const bool sent = queue->Send(message);
    delete queue;
    if (!sent) {
        std::fprintf(stderr, "power: the queue '%s' is full\n", queueName);
        return kFailed;
    }
    std::printf("posted %s\n", state);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "status") == 0) return Status();
    if (argc == 4 && std::strcmp(argv[1], "sun") == 0) return Sun(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "post") == 0)
        return Post(argv[2], argc == 4 ? argv[3] : GpsManager::kPowerQueueName);
    return Usage();
}
