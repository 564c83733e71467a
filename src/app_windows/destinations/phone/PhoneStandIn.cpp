// The phone library's stand-in: no call leaves the machine. Every call asked for is appended as one
// line "call <number>" to the file "calls.txt" of the outbox (TROVELA_OUTBOX, else "outbox" beside
// this library), where a driver's call can be seen and checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app_windows/destinations/phone/PhoneInterface.h"
#include "platform/messaging/stubs/Outbox.h"

namespace phone = platform::phone;

namespace {

constexpr char kCallsFile[] = "/calls.txt";

bool Append(const std::string& line) {
    const std::string folder = outbox::Folder();
    if (::mkdir(folder.c_str(), outbox::kFolderMode) != 0 && errno != EEXIST) return false;
    const std::string path = folder + kCallsFile;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, outbox::kFileMode);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    return ::close(fd) == 0 && written;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t PhoneMakeCall(const phone::CallInfo* call) {
    // A phone's own stack refuses a request it does not know the layout of, and an empty number.
    if (call == nullptr || call->size != sizeof(phone::CallInfo) || call->destinationAddress == nullptr ||
        call->destinationAddress[0] == 0)
        return phone::kFailed;
    return Append("call " + outbox::Utf8(call->destinationAddress) + "\n") ? phone::kOk : phone::kFailed;
}

} // extern "C"
