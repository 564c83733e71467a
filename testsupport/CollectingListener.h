// A type-ahead listener that keeps every entry a source delivers, as a result list would, for tests
// that run a source's Search directly on their own thread.
#pragma once

#include <string>
#include <vector>

#include "dqorutil/CResultEntry.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TypeAheadSource.h"

namespace testsupport {

class CollectingListener final : public TypeAheadListener {
public:
    CollectingListener() = default;
    CollectingListener(const CollectingListener&) = delete;
    CollectingListener& operator=(const CollectingListener&) = delete;
    ~CollectingListener() {
        for (CResultEntry* e : entries)
            e->Release();
    }
    int Deliver(CResultEntry* entry) override {
        entry->AddRef();
        entries.push_back(entry);
        return 1;
    }
    void Hold(int) override {}

    // The entries' texts as UTF-8, in delivery order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (CResultEntry* e : entries) {
            char text[512] = {};
            WideToNarrow(e->text.GetBuffer(), -1, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }

    std::vector<CResultEntry*> entries;
};

// Runs source's search for text (UTF-8) into sink.
inline void SearchInto(TypeAheadSource& source, CollectingListener& sink, const char* text) {
    CWideString w;
    w.AssignNarrow(text);
    source.listener = &sink;
    source.Search(w);
}

} // namespace testsupport
