// The module's default override sets: the list of override files, numbering its grids by the module's
// level indexes.
#include <new>

#include "grid/GridIndex.h"
#include "grid/GridOverrideSets.h"
#include "grid/ovrdfile/GridOverrides.h"
#include "grid/ovrdfile/OverrideSources.h"

namespace {

// The grid numbers of the override index files are the level indexes' numbers.
class IndexSetNumbers final : public OverrideGridIndex {
public:
    explicit IndexSetNumbers(GridIndexSet& indexes) : m_indexes(indexes) {}

    int32_t FindGrid(uint32_t gridId) const override {
        const int32_t number = m_indexes.FindGrid(gridId);
        return number < 0 ? kNotInIndex : number;
    }
    uint32_t GridCount(uint32_t levelBits) const override {
        const GridIndex* level = m_indexes.ForLevel(levelBits);
        return level ? level->LeafCount() : 0;
    }

private:
    GridIndexSet& m_indexes;
};

class FileOverrideSets final : public GridOverrideSets {
public:
    explicit FileOverrideSets(GridIndexSet& indexes) : m_numbers(indexes), m_list(m_numbers) {}

    void ApplyToGrid(GridBlob& blob) override { m_list.ApplyToGrid(blob); }
    int AddRecords(OverrideRecordList& records, int32_t setIndex) override {
        return m_list.AddRecords(records, setIndex);
    }
    // The module makes its sets without one: a batch always names its set.
    bool HasOwnWritableSet() const override { return false; }
    GridOverrides* List() override { return &m_list; }

private:
    IndexSetNumbers m_numbers;
    GridOverrides m_list;
};

} // namespace

GridOverrideSets* MakeFileOverrideSets(GridIndexSet& indexes) {
    auto* sets = new (std::nothrow) FileOverrideSets(indexes);
    if (sets) sets->List()->LoadAll();
    return sets;
}
