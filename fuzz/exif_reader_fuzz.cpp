// A photo of any bytes through the EXIF GPS reader: every count, offset and length in it is the file's,
// and no read may pass the segment or the file. A coordinate read is three rationals' sum, so it stays
// within what 32-bit numerators over denominators of at least 1 can give.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/ExifReader.h"

namespace {

std::string g_file;

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "exif-reader-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    DQorUtil::Instance().AddRef();
    g_file = folder + "/photo.jpg";
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    FILE* file = std::fopen(g_file.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    CWideString path;
    path.AssignNarrow("\\photo.jpg");
    ExifReader reader;
    ExifGpsInfo info;
    const int code = reader.Read(path, &info);
    if (code > 0 || code < ExifReader::kNoMemory) std::abort();
    // Three rationals of at most 2^31 each, the last two scaled down.
    constexpr double kMost = 2147483648.0 * (1 + 1.0 / 60 + 1.0 / 3600);
    if (!(std::fabs(info.latitude) <= kMost) || !(std::fabs(info.longitude) <= kMost)) std::abort();
    if (info.title.GetLength() > uint32_t(ExifReader::kMaxTitleUnits)) std::abort();
    if (reader.IfdsWalked() > 31) std::abort(); // five levels of two branches each
    return 0;
}
