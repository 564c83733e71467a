#include "platform/memory/FileViews.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Unmapping needs the length, which the callers do not keep.
struct ViewTable {
    std::mutex lock;
    std::unordered_map<const void*, size_t> lengths;
};

ViewTable& Views() {
    static ViewTable* table = new ViewTable; // outlives every static that may still hold a view
    return *table;
}

} // namespace

const void* MapFileReadOnly(const char* path) {
    if (path == nullptr) return nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    void* view = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        view = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return nullptr;
    ViewTable& table = Views();
    std::lock_guard<std::mutex> hold(table.lock);
    table.lengths[view] = size_t(info.st_size);
    return view;
}

bool UnmapFileView(const void* view) {
    if (view == nullptr) return false;
    ViewTable& table = Views();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.lengths.find(view);
    if (found == table.lengths.end()) return false;
    bool unmapped = ::munmap(const_cast<void*>(view), found->second) == 0;
    table.lengths.erase(found);
    return unmapped;
}

} // namespace platform
