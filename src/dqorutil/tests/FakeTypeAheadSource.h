// A type-ahead source for tests: delivers a fixed set of entries for every text, records the texts it
// was searched with, and can be held inside Preload or Search until the test lets it go.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/TypeAheadSource.h"
#include "platform/kernel/WaitObjects.h"

namespace fake {

constexpr uint32_t kGenerousMs = 10000;
// Kinds 0 to 31 have a match record; the lists rank kinds above 16 as unlisted.
constexpr int32_t kKindCount = 32;

// One match record per kind, shared by every entry of that kind; null for kind -1.
inline const ResultMatchInfo* InfoOfKind(int32_t kind) {
    static const std::array<ResultMatchInfo, kKindCount> infos = [] {
        std::array<ResultMatchInfo, kKindCount> a{};
        for (int32_t k = 0; k < kKindCount; ++k)
            a[size_t(k)].kind = k;
        return a;
    }();
    if (kind < 0 || kind >= kKindCount) return nullptr;
    return &infos[size_t(kind)];
}

inline CWideString Wide(const std::u16string& text) {
    CWideString s;
    s.Assign(text.c_str(), int32_t(text.size()));
    return s;
}

inline std::u16string Std(const CWideString& text) {
    return std::u16string(text.GetBuffer(), text.GetLength());
}

// What one delivered entry is; kind -1 delivers an entry without a match record.
struct Result {
    Result(std::u16string text, int32_t score = 0, bool pinned = false, int32_t kind = 0, int32_t thing = 0,
           std::u16string secondText = {})
        : text(std::move(text)), score(score), pinned(pinned), kind(kind), thing(thing),
          secondText(std::move(secondText)) {}

    std::u16string text;
    int32_t score;
    bool pinned;
    int32_t kind;
    // Entries with the same text and thing are duplicates.
    int32_t thing;
    std::u16string secondText;
};

class Entry final : public CResultEntry {
public:
    explicit Entry(const Result& result);
    int IsSameAs(const CResultEntry& other) const override {
        int32_t theirs = static_cast<const Entry&>(other).thing;
        return thing < theirs ? -1 : (thing > theirs ? 1 : 0);
    }
    int32_t thing;
};

// Made with HeapNew; the list's CancelSearch destroys it, otherwise the test does.
class Source final : public TypeAheadSource {
public:
    explicit Source(int32_t sourceKind, std::vector<Result> results = {}) : m_results(std::move(results)) {
        kind = sourceKind;
    }

    void Destroy() override {
        if (destroyed) destroyed->fetch_add(1);
        HeapDelete(this);
    }

    void Preload() override {
        if (preloadGate) platform::WaitForSingleObject(preloadGate, kGenerousMs);
        preloads.fetch_add(1);
    }

    void Search(const CWideString& text) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_searched.push_back(Std(text));
        }
        for (size_t i = 0; i < m_results.size(); ++i) {
            Entry* entry = HeapNew<Entry>(m_results[i]);
            entry->AddRef();
            int answer = listener->Deliver(entry);
            entry->Release();
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_answers.push_back(answer);
            }
            if (afterDelivery) afterDelivery(*this, i);
        }
        searchDone.Set();
    }

    // Keeps the search busy, the way a long search checks its handle between steps of work, until it
    // is cancelled.
    void WorkUntilCancelled() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
        while (!progress.IsCancelled() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    std::vector<std::u16string> Searched() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_searched;
    }
    std::vector<int> Answers() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_answers;
    }

    platform::WaitObject* preloadGate = nullptr;
    std::atomic<int> preloads{0};
    std::atomic<int>* destroyed = nullptr;
    // Set at the end of every search.
    platform::KernelEvent searchDone{false, false};
    // Runs on the search thread after each delivery, with the index of the entry.
    std::function<void(Source&, size_t)> afterDelivery;

private:
    std::vector<Result> m_results;
    std::mutex m_lock;
    std::vector<std::u16string> m_searched;
    std::vector<int> m_answers;
};

inline Entry::Entry(const Result& result)
    : CResultEntry(Wide(result.text), Wide(result.secondText), result.score, result.pinned,
                   InfoOfKind(result.kind)),
      thing(result.thing) {}

} // namespace fake
