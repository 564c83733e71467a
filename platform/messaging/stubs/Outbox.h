// What the messaging stand-ins share: each outgoing message becomes one text file in the outbox folder,
// so that a message "sent" on a machine without a phone can be seen and checked. The folder is named by
// the environment variable TROVELA_OUTBOX, else it is "outbox" beside the stand-in library.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace outbox {

constexpr char kFolderVariable[] = "TROVELA_OUTBOX";
constexpr char kDefaultFolder[] = "outbox";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr int kMaxNameTries = 100000;

inline std::string Folder() {
    if (const char* chosen = std::getenv(kFolderVariable); chosen && *chosen) return chosen;
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return kDefaultFolder;
    std::string library(info.dli_fname);
    size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string(kDefaultFolder)
                                      : library.substr(0, slash + 1) + kDefaultFolder;
}

inline void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// count units of UTF-16; an unpaired surrogate becomes U+FFFD.
inline std::string Utf8(const char16_t* text, size_t count) {
    std::string out;
    for (size_t i = 0; text && i < count; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

inline std::string Utf8(const char16_t* text) {
    size_t n = 0;
    while (text && text[n])
        ++n;
    return Utf8(text, n);
}

// Writes one message file named after its kind ("sms", "mms"); false when it could not be written.
inline bool Write(const char* kind, const std::string& content) {
    std::string folder = Folder();
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string path =
            folder + "/" + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".txt";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
        return (::close(fd) == 0) && written;
    }
    return false;
}

} // namespace outbox
