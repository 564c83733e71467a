// Entity-tag files and download URLs come from the save folder and the store's replies: any bytes must
// give a URL of at most one line and a file name that is a plain name (no separator, never "." or "..").
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qorapp/qorotadata/OTAData.h"

namespace {
constexpr uint32_t kMaxLineChars = 511;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CWideString url = EtagFileUrl(data, size);
    if (url.GetLength() > kMaxLineChars || url.Find(u"\n") >= 0) std::abort();
    const CWideString name = DownloadFileName(url);
    if (name.FindOneOf(u"/\\") >= 0 || name.EqualsText(u".") || name.EqualsText(u"..")) std::abort();
    if (name.Find(u"?") >= 0) std::abort();
    return 0;
}
