// The answer of a download's server is outside input: status, Content-Length, Content-Range, ETag,
// chunks and bodies of any bytes, to a fresh and to a resumed download. A loopback server of the
// target's own serves the input's answers raw, one per request, to the real download job (the
// platform's HTTP layer below it). The first byte picks a resumed download (a part file and its tag
// file left behind) and whether the owner names the file's size; the next two give the part file's
// size, the two after the file's size; the rest is the answers, split at "#next#" (the last one
// answers every later request). Whatever the answers, a download that succeeds leaves the target alone
// (no part or tag file beside it), of the size the owner named, and begun with the part file's bytes
// when only the rest was asked for and the answer said so; one that fails leaves no target.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CQorHttp.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr char kSeparator[] = "#next#";
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kReadPollMs = 10000;
constexpr uint8_t kResumed = 0x1;
constexpr uint8_t kSizeNamed = 0x2;
constexpr char kTag[] = "\"v1\"";

std::string g_folder;
int g_listener = -1;
uint16_t g_port = 0;
std::mutex g_lock;
std::vector<std::string> g_answers; // guarded by g_lock
size_t g_served = 0;                // guarded by g_lock
CQorHttp* g_job = nullptr;

CFileSystem* Files() {
    static CFileSystem files;
    return &files;
}

int RoomEnough(double, const char16_t*) {
    return 1;
}

// The request's head is read (its end, the client's close or a silence ends it) and the next answer
// written as it is; closing the connection ends a body without a length.
void Serve() {
    for (;;) {
        const int connection = ::accept(g_listener, nullptr, nullptr);
        if (connection < 0) continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHeadBytes) {
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, kReadPollMs) <= 0) break;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, size_t(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (!g_answers.empty()) answer = g_answers[std::min(g_served, g_answers.size() - 1)];
            ++g_served;
        }
        size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::send(connection, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "http-download-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    g_folder = folder;
    platform::fs::SetDeviceRoot(folder);
    File_SetFileSystemSource(&Files);
    DQorUtil::Instance().AddRef();
    CQorHttp::SetStorageCheck(&RoomEnough);
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(g_listener, 8) != 0 ||
        ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    g_port = ntohs(address.sin_port);
    std::thread(Serve).detach();
    g_job = CQorHttp::CreateWinInet();
    if (g_job == nullptr) std::abort();
    return true;
}

std::string Path(const char* name) {
    return g_folder + "/" + name;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size < 5) return 0;
    const uint8_t flags = data[0];
    const size_t partBytes = (size_t(data[1]) | size_t(data[2]) << 8) % 4096 + 1;
    const int64_t fileBytes = int64_t(size_t(data[3]) | size_t(data[4]) << 8);
    const std::string rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    std::vector<std::string> answers;
    for (size_t at = 0;;) {
        const size_t cut = rest.find(kSeparator, at);
        answers.push_back(rest.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos) break;
        at = cut + sizeof kSeparator - 1;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_answers = answers;
        g_served = 0;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/file";
    const std::string part(partBytes, 'p');
    if (flags & kResumed) {
        Write(Path("file.part"), part);
        Write(Path("file.etag"), std::string(kTag) + "\r\n" + url + "\r\n" + std::to_string(fileBytes) + "\r\n");
    }
    const int64_t expected = (flags & kSizeNamed) && fileBytes > 0 ? fileBytes : CQorHttp::kSizeUnknown;

    CWideString wideUrl, target;
    wideUrl.AssignNarrow(url.c_str());
    target.AssignNarrow("file");
    const int32_t result = g_job->Download(wideUrl, target, nullptr, expected);

    const bool there = std::filesystem::exists(Path("file"));
    if (result < CQorHttp::kResultSuccess || result > CQorHttp::kResultCancelled) std::abort();
    if ((result == CQorHttp::kResultSuccess) != there) std::abort();
    if (there) {
        const std::string file = Read(Path("file"));
        if (std::filesystem::exists(Path("file.part")) || std::filesystem::exists(Path("file.etag"))) std::abort();
        if (expected != CQorHttp::kSizeUnknown && int64_t(file.size()) != expected) std::abort();
        // A resumed download taken from its one answer, a 206, is the part file's bytes and the rest.
        size_t served = 0;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            served = g_served;
        }
        const bool partial = answers[0].rfind("HTTP/1.1 206", 0) == 0 || answers[0].rfind("HTTP/1.0 206", 0) == 0;
        if ((flags & kResumed) && served == 1 && partial && file.compare(0, part.size(), part) != 0) std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove(Path("file"), ignored);
    std::filesystem::remove(Path("file.part"), ignored);
    std::filesystem::remove(Path("file.etag"), ignored);
    return 0;
}
