// Feeds arbitrary bytes, taken as a UTF-16LE stop-list file, to the key=value block reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dqorutil/FieldTable.h"
#include "dqorutil/StopRecord.h"

namespace {

// Splits at line feeds like the UTF-16 line reader of a file stream.
class BytesSource : public FieldBlockSource {
public:
    BytesSource(const uint8_t* data, size_t size) {
        for (size_t i = 0; i + 1 < size; i += 2)
            m_units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }

    char16_t* ReadLineW(char16_t* buffer, uint32_t length) override {
        if (m_pos >= m_units.size()) return nullptr;
        size_t end = m_pos;
        while (end < m_units.size() && m_units[end] != u'\n')
            ++end;
        size_t n = end - m_pos;
        if (n > length - 1) n = length - 1;
        std::memcpy(buffer, m_units.data() + m_pos, n * sizeof(char16_t));
        buffer[n] = 0;
        m_pos = end + 1;
        return buffer;
    }

private:
    std::vector<char16_t> m_units;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesSource source(data, size);
    StopRecord record;
    ResetStopRecord(&record);
    while (FieldTable_ReadBlock(StopRecordFieldTable, &source, &record) == 1) {
        char16_t block[4096];
        StopRecord_FormatBlock(&record, u"", block, 4096);
    }
    return 0;
}
