// trovelaservice --port <p> [--data <data set folder>] [--user <name> --password-file <file>] [--tls <pem>]
//                [--store <folder> [--cut <bytes>] [--list-url-always]] [--cache-minutes <n>]
// The project's own live service on 127.0.0.1 (TrovelaService.h); --port 0 takes a free port, which
// the first line of output names. The password is read from its file (first line), never from the
// command line, where other users could see it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TrovelaService.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr int kMaxPort = 65535;

int Usage() {
    std::fprintf(stderr, "usage: trovelaservice --port <p> [--data <data set folder>] [--user <name> "
                         "--password-file <file>] [--tls <key and certificate PEM>] [--store <folder> [--cut <bytes>] "
                         "[--list-url-always]] [--cache-minutes <n>]\n");
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    int port = -1;
    std::string data, passwordFile;
    ServiceState state;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--port" && value) {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || p < 0 || p > kMaxPort) return Usage();
            port = int(p);
        } else if (a == "--data" && value) {
            data = argv[++i];
        } else if (a == "--user" && value) {
            state.user = argv[++i];
        } else if (a == "--cache-minutes" && value) {
            char* end = nullptr;
            const long minutes = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || minutes < INT32_MIN || minutes > INT32_MAX) return Usage();
            state.cacheMinutes = int(minutes);
        } else if (a == "--store" && value) {
            state.storeFolder = std::filesystem::absolute(argv[++i]).string();
        } else if (a == "--cut" && value) {
            char* end = nullptr;
            const long long bytes = std::strtoll(argv[++i], &end, 10);
            if (*end != 0 || bytes < 0) return Usage();
            state.cutBytes = bytes;
        } else if (a == "--list-url-always") {
            state.listUrlAlways = true;
        } else if (a == "--tls" && value) {
            state.tlsKeyFile = argv[++i];
        } else if (a == "--password-file" && value) {
            passwordFile = argv[++i];
        } else {
            return Usage();
        }
    }
    if (port < 0 || state.user.empty() != passwordFile.empty()) return Usage();
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile);
        if (!in || !std::getline(in, state.password)) {
            std::fprintf(stderr, "trovelaservice: cannot read the password file\n");
            return kExitFailed;
        }
        if (!state.password.empty() && state.password.back() == '\r') state.password.pop_back();
    }
    if (!data.empty()) {
        std::string error;
        if (!LoadServiceLocations(data, &state, &error)) {
            std::fprintf(stderr, "trovelaservice: %s\n", error.c_str());
            return kExitFailed;
        }
        std::fprintf(stdout, "trovelaservice: %zu TMC locations\n", state.locations.size());
        // Without places the searches keep their canned answers.
        if (LoadServicePlaces(data, &state, &error)) std::fprintf(stdout, "trovelaservice: places loaded\n");
    }
    return RunTrovelaService(port, &state) == 0 ? 0 : kExitFailed;
}
