// trovelaservice [--port <p>] [--live-port <p> [--accounts <file>]] [--data <data set folder>]
//                [--user <name> --password-file <file>] [--tls <pem>]
//                [--store <folder> [--cut <bytes>] [--list-url-always]] [--cache-minutes <n>]
//                [--delay-ms <n>]
// trovelaservice --add-account <file> <name>
// The project's own live service on 127.0.0.1 (TrovelaService.h); --port 0 takes a free port, which
// the first line of output names. --live-port serves the navigator's live server connection
// (LiveServer.h), its accounts from --accounts (none: every log-in is refused). --add-account reads the
// account's password from standard input (first line) and writes the accounts file. Passwords are read
// from files or standard input, never from the command line, where other users could see them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <iostream>

#include "LiveServer.h"
#include "TrovelaService.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr int kMaxPort = 65535;

int Usage() {
    std::fprintf(stderr, "usage: trovelaservice --add-account <accounts file> <name>\n"
                         "       trovelaservice [--port <p>] [--live-port <p> [--accounts <file>]] [--data <data set folder>] [--user <name> "
                         "--password-file <file>] [--tls <key and certificate PEM>] [--store <folder> [--cut <bytes>] "
                         "[--list-url-always]] [--cache-minutes <n>] [--delay-ms <n>]\n");
    return kExitUsage;
}

bool ParsePort(const char* text, int* port) {
    char* end = nullptr;
    const long p = std::strtol(text, &end, 10);
    if (*end != 0 || p < 0 || p > kMaxPort) return false;
    *port = int(p);
    return true;
}

int AddAccount(const std::string& file, const std::string& name) {
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::fprintf(stderr, "trovelaservice: no password on standard input\n");
        return kExitFailed;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    std::string error;
    const bool added = AddLiveAccount(file, name, password, &error);
    std::fill(password.begin(), password.end(), '\0');
    if (!added) {
        std::fprintf(stderr, "trovelaservice: %s\n", error.c_str());
        return kExitFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--add-account") == 0)
        return argc == 4 ? AddAccount(argv[2], argv[3]) : Usage();
    int port = -1, livePort = -1;
    std::string data, passwordFile, accountsFile;
    ServiceState state;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--port" && value) {
            if (!ParsePort(argv[++i], &port)) return Usage();
        } else if (a == "--live-port" && value) {
            if (!ParsePort(argv[++i], &livePort)) return Usage();
        } else if (a == "--accounts" && value) {
            accountsFile = argv[++i];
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
        } else if (a == "--delay-ms" && value) {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || ms < 0 || ms > INT32_MAX) return Usage();
            state.delayMs = int(ms);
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
    if ((port < 0 && livePort < 0) || state.user.empty() != passwordFile.empty() ||
        (!accountsFile.empty() && livePort < 0))
        return Usage();
    std::vector<LiveAccount> accounts;
    LiveFriendBook friends;
    if (!accountsFile.empty()) {
        std::string error;
        if (!LoadLiveAccounts(accountsFile, &accounts, &error, &friends)) {
            std::fprintf(stderr, "trovelaservice: %s\n", error.c_str());
            return kExitFailed;
        }
    }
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
    if (livePort >= 0 && StartLiveServer(livePort, &state, std::move(accounts), std::move(friends)) != 0)
        return kExitFailed;
    if (port >= 0) return RunTrovelaService(port, &state) == 0 ? 0 : kExitFailed;
    // The live server's threads serve until the process is stopped.
    for (;;)
        pause();
}
