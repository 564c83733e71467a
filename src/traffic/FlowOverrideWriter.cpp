/*
 * Override records gather in one list per level and go out as one batch per level. Setup binds the
 * levels to their sets and empties the lists, LevelList gives the list to fill, and Flush writes
 * and empties them. Apart from that, SortUniqueTmcCodes sorts location codes and drops repeats.
 */
#include "traffic/FlowOverrideWriter.h"

#include <algorithm>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"

FlowOverrideWriter::FlowOverrideWriter() {
    for (uint32_t level = 0; level < kFlowGridLevels; ++level)
        m_handles.Append(kNoSet);
}

void FlowOverrideWriter::Setup(const int32_t (&handles)[kFlowGridLevels]) {
    // Emptied first so that each handle's position in the array stays equal to its level.
    m_handles.SetCount(0);
    for (uint32_t level = 0; level < kFlowGridLevels; ++level) {
        m_handles.Append(handles[level]);
        m_levelRecords[level].Clear();
    }
}

OverrideRecordList& FlowOverrideWriter::LevelList(uint32_t level) {
    return m_levelRecords[std::min(level, kFlowGridLevels - 1)];
}

int32_t FlowOverrideWriter::Handle(uint32_t level) const {
    return level < m_handles.Count() ? m_handles[level] : kNoSet;
}

int FlowOverrideWriter::Flush() {
    int taken = 0;
    for (uint32_t level = 0; level < kFlowGridLevels; ++level) {
        OverrideRecordList& list = m_levelRecords[level];
        if (list.Count() != 0 && Grid_ApplyOverrideRecords(list, Handle(level)) != 0) ++taken;
        // A batch the set refused part-way keeps the records it did not take: they are dropped with
        // the rest so nothing is written twice.
        list.Clear();
    }
    return taken;
}

namespace {

int CompareCodes(const CTextConverter* converter, const FlowTmcCode& a, const FlowTmcCode& b) {
    if (converter)
        return converter->CompareUtf8Within(a.text, FlowTmcCode::kBytes, b.text, FlowTmcCode::kBytes,
                                            CTextConverter::kIgnoreCase, CTextConverter::kAllChars);
    // Without the utility module's converter, ASCII letters still compare without case.
    for (uint32_t i = 0; i < FlowTmcCode::kBytes; ++i) {
        // The unsigned cast makes bytes above 127 compare as positive values, whatever the sign of
        // char.
        int ca = (unsigned char)a.text[i], cb = (unsigned char)b.text[i];
        if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
        if (ca != cb) return ca - cb;
        // Both codes ended together; bytes after the terminator play no part.
        if (ca == 0) return 0;
    }
    return 0;
}

} // namespace

void SortUniqueTmcCodes(CDynArray<FlowTmcCode>& codes) {
    const uint32_t count = codes.Count();
    if (count < 2 || codes.Data() == nullptr) return;
    const CTextConverter* converter = GetTextConverter();
    FlowTmcCode* first = codes.Data();
    std::sort(first, first + count, [converter](const FlowTmcCode& a, const FlowTmcCode& b) {
        return CompareCodes(converter, a, b) < 0;
    });
    // std::unique drops only equal neighbours, so it relies on the sort above using the same
    // comparison. B, a, A becomes a run of two and then B, and two codes are kept; which spelling
    // of a remains is not fixed.
    FlowTmcCode* end =
        std::unique(first, first + count, [converter](const FlowTmcCode& a, const FlowTmcCode& b) {
            return CompareCodes(converter, a, b) == 0;
        });
    const uint32_t kept = uint32_t(end - first);
    codes.SetCount(kept);
    codes.SetCapacity(kept);
}
