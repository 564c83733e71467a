// Street names and phoneme texts come from map files. The input is at once the global name file, the
// phoneme file and a grid's Street Names and Phoneme Names tables; names are read at references taken
// from the input with outputs of every small size, folded and plain. Every output must stay inside its
// buffer and be terminated, and no read may leave the bytes that are there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/DataStream.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridRef.h"
#include "link/StreetNames.h"

namespace {

constexpr int32_t kMaxOut = 40;
constexpr uint32_t kReferences = 24;
constexpr uint8_t kCanary = 0xA5;

class Bytes final : public DataStream {
public:
    Bytes(const uint8_t* data, size_t size) : DataStream(CWideString()), m_data(data), m_size(size) {}
    int Open() override { return 1; }
    void Close() override {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        if (offset >= m_size) return 0;
        const size_t n = length < m_size - offset ? length : size_t(m_size - offset);
        std::memcpy(buffer, m_data + offset, n);
        return uint32_t(n);
    }
    uint64_t GetSize() override { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void Check(const char* out, int32_t length, const uint8_t* canary) {
    if (std::memchr(out, 0, size_t(length)) == nullptr) std::abort();
    for (int32_t i = length; i < kMaxOut + 8; ++i)
        if (canary[i] != kCanary) std::abort();
}

uint32_t ReferenceAt(const uint8_t* data, size_t size, uint32_t i) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < 3; ++b)
        r |= uint32_t(size ? data[(i * 3 + b) % size] : 0) << (8 * b);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes* file = HeapNew<Bytes>(data, size);
    file->AddRef();
    GridBlobBuilder builder(1);
    builder.AppendBytes(GridTableId::kStreetNames, data, uint32_t(size));
    builder.AppendBytes(GridTableId::kPhonemeNames, data, uint32_t(size));
    GridRef grid;
    grid.Adopt(builder.Build());
    const StreetNamesView names(grid);
    const PhonemeNamesView phonemes(grid);
    StreetNameSources sources;
    sources.nameFile = file;
    sources.phonemeFile = file;
    sources.useModules = false;

    uint8_t buffer[kMaxOut + 8];
    for (uint32_t i = 0; i < kReferences; ++i) {
        uint32_t reference = ReferenceAt(data, size, i);
        if (i % 2) reference |= StreetNameLimits::kGlobalReference;
        for (int32_t length = 1; length <= kMaxOut; length += 7) {
            for (bool fold : {false, true}) {
                std::memset(buffer, kCanary, sizeof buffer);
                char* out = reinterpret_cast<char*>(buffer);
                StreetName_GetText(reference, names, out, length, fold, sources);
                Check(out, length, buffer);
                std::memset(buffer, kCanary, sizeof buffer);
                StreetNameFile_ReadName(file, out, length, reference, fold);
                Check(out, length, buffer);
            }
        }
        char phoneme[StreetNameLimits::kPhonemeOutBytes + 1];
        phoneme[StreetNameLimits::kPhonemeOutBytes] = char(kCanary);
        Link_GetPhonemeText(reference, phonemes, phoneme, 63, sources);
        if (std::memchr(phoneme, 0, StreetNameLimits::kPhonemeOutBytes) == nullptr) std::abort();
        if (uint8_t(phoneme[StreetNameLimits::kPhonemeOutBytes]) != kCanary) std::abort();
        uint8_t header[5];
        StreetName_ReadHeader(reference, names, header, sources);
    }
    file->Release();
    return 0;
}
