/*
 * Build turns each PNG into an index record plus a verbatim copy of its bytes, and writes both
 * buffers to disk only after the last file has passed its checks, so one bad file leaves an
 * existing pack untouched. The image itself is never decoded; just the fixed header fields are
 * read. List goes the other way through ImagePack, and changes the process-wide device root while
 * it runs.
 */
#include "ImagePackBuild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImagePack.h"
#include "platform/fs/DeviceFiles.h"

namespace imagepack {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngHeaderEnd = 24; // signature, IHDR length and type, width, height

// PNG stores integers big-endian: 00 00 01 40 gives 320. The casts come before the shifts because
// a promoted byte of 0x80 or more would overflow a signed int at 24.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Appends the lowest bytes first and drops higher ones silently, so callers must check the range.
// 320 in two bytes becomes 40 01.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Flushing brings out late write errors before the old file is replaced, and the block's
        // end closes the stream ahead of the rename.
        if (!out.flush()) return false;
    }
    std::error_code failed;
    fs::rename(temporary, path, failed);
    return !failed;
}

std::string Utf8(const CWideString& text) {
    std::string out(size_t(WideToNarrowLength(text.GetBuffer(), -1)), '\0');
    WideToNarrow(text.GetBuffer(), -1, out.data(), int32_t(out.size()));
    // Cuts at the first NUL, since Build appends the record's terminator itself.
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

bool Build(const std::string& folder, const std::string& base, std::string* error) {
    std::vector<fs::path> files;
    std::error_code failed;
    // If the folder cannot be opened the loop runs zero times and the error is tested afterwards.
    // The extension match is case-sensitive, and subfolders are not entered.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed))
        if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
    if (failed) {
        *error = folder + ": " + failed.message();
        return false;
    }
    // Directory order is unspecified; sorting makes record order and data offsets repeatable.
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> index, data;
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(file, &bytes) || bytes.size() < kPngHeaderEnd ||
            std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0 ||
            std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
            *error = file.string() + ": no PNG file";
            return false;
        }
        const uint32_t width = Be32(bytes.data() + 16), height = Be32(bytes.data() + 20);
        const std::string name = file.filename().string();
        std::u16string wide(name.size() + 1, u'\0');
        NarrowToWide(name.c_str(), -1, wide.data(), int32_t(wide.size()));
        CWideString baseName;
        uint16_t flags = 0, displayClass = 0, extension = 0;
        ImageCache::ParseImageFileName(wide.c_str(), &baseName, &flags, &displayClass, &extension);
        const std::string record = Utf8(baseName);
        // These limits keep the narrowing writes below lossless: sizes take two bytes, offsets and
        // lengths four.
        if (record.empty() || width > INT16_MAX || height > INT16_MAX || data.size() + bytes.size() > UINT32_MAX) {
            *error = file.string() + ": no base name, or too large for a pack";
            return false;
        }
        // The fixed fields add up to 20 bytes, which kNameOffset must match; the name "car" then
        // gives 20 + 3 + 1 = 24.
        PutLe(index, uint32_t(ImagePack::kNameOffset + record.size() + 1), 4);
        // Taken before this file's bytes are appended, so it is their start: files of 500 and 300
        // bytes get offsets 0 and 500.
        PutLe(index, uint32_t(data.size()), 4);
        PutLe(index, uint32_t(bytes.size()), 4);
        PutLe(index, flags, 2);
        index.push_back(uint8_t(displayClass));
        // Filler that puts the width at the even offset 16.
        index.push_back(0);
        PutLe(index, width, 2);
        PutLe(index, height, 2);
        index.insert(index.end(), record.begin(), record.end());
        index.push_back(0);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    // Data goes first, so a new index never appears ahead of the data it points into.
    if (!WriteReplacing(base + ".dat", data) || !WriteReplacing(base + ".inx", index)) {
        *error = base + ": the pack cannot be written";
        return false;
    }
    return true;
}

bool List(const std::string& base, FILE* out) {
    // The pack reader takes device paths: the pack's folder becomes the device's root for the listing.
    const fs::path path = fs::absolute(base);
    DQorUtil::Instance().AddRef();
    platform::fs::SetDeviceRoot(path.parent_path().string());
    CWideString device;
    const std::string name = "\\" + path.filename().string();
    device.AssignNarrow(name.c_str());
    bool loaded = false;
    {
        // The inner block destroys the pack before the root is reset and the utility reference
        // released.
        ImagePack pack(device);
        loaded = pack.Loaded();
        pack.ForEachRecord(
            [](const PackIndexRecord& r, void* to) {
                std::fprintf(static_cast<FILE*>(to), "%s 0x%02X %u %d x %d %u %u\n", r.name, unsigned(uint16_t(r.flags)),
                             unsigned(r.displayClass), r.width, r.height, r.dataOffset, r.dataLength);
            },
            out);
    }
    platform::fs::SetDeviceRoot("");
    DQorUtil::Instance().Release();
    return loaded;
}

} // namespace imagepack
