#include "dqorutil/CProgressRegistry.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/TimeHelpers.h"

namespace {

constexpr char kListenersName[] = "unnamed";
constexpr char kAnonymousPrefix[] = "FakeEvent #";
int64_t SystemTimeNow() {
    FileTime now{};
    FileTime_NowUtc(&now);
    return now.Value();
}

std::atomic<CProgressRegistry::TimeSource> g_timeSource{nullptr};

} // namespace

CProgress::CProgress(CProgressRegistry* owner, const char* name, uint32_t creationId)
    : m_owner(owner), m_creationId(creationId) {
    std::strncpy(m_name, name ? name : "", kNameChars);
    m_listeners.SetName(kListenersName);
}

void CProgress::RestartMeasurement(int64_t now) {
    m_measureStart = now;
    m_lastSampleTime = now;
    m_measureBase = m_position;
}

CProgressRegistry::~CProgressRegistry() {
    for (uint32_t i = 0; i < m_progress.Count(); ++i)
        HeapDelete(m_progress[i]);
}

CProgress* CProgressRegistry::Find(const char* name) {
    for (uint32_t i = 0; i < m_progress.Count(); ++i)
        if (std::strncmp(m_progress[i]->m_name, name, CProgress::kNameChars) == 0) return m_progress[i];
    return nullptr;
}

CProgress* CProgressRegistry::Create(const char* name, uint32_t id) {
    CProgress* progress = HeapNew<CProgress>(this, name, id);
    if (progress == nullptr) return nullptr;
    if (m_progress.Append(progress) == CDynArray<CProgress*>::kFailed) {
        HeapDelete(progress);
        return nullptr;
    }
    return progress;
}

CProgress* CProgressRegistry::Acquire(const char* name) {
    if (name == nullptr) name = "";
    CLockGuard guard(*this);
    CProgress* progress = Find(name);
    if (progress == nullptr) {
        progress = Create(name, m_nextId);
        if (progress == nullptr) return nullptr;
        ++m_nextId;
    }
    ++progress->m_refCount;
    return progress;
}

CProgress* CProgressRegistry::CreateAnonymous() {
    CLockGuard guard(*this);
    uint32_t id = m_nextId++;
    char name[CProgress::kNameBytes];
    std::snprintf(name, sizeof(name), "%s%u", kAnonymousPrefix, id);
    CProgress* progress = Create(name, id);
    if (progress) progress->m_refCount = 1;
    return progress;
}

CProgress* CProgressRegistry::FindById(uint32_t id) {
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_progress.Count(); ++i) {
        CProgress* progress = m_progress[i];
        if (progress->m_creationId != id) continue;
        ++progress->m_refCount;
        return progress;
    }
    return nullptr;
}

void CProgressRegistry::Release(CProgress*& progress) {
    CProgress* dead = nullptr;
    {
        CLockGuard guard(*this);
        int i = progress ? m_progress.Find(progress) : -1;
        if (i < 0) return;
        if (--progress->m_refCount <= 0) {
            dead = progress;
            CProgress** items = m_progress.Data();
            std::memmove(static_cast<void*>(items + i), items + i + 1,
                         (m_progress.Count() - uint32_t(i) - 1) * sizeof(CProgress*));
            m_progress.SetCount(m_progress.Count() - 1);
        }
    }
    HeapDelete(dead);
    progress = nullptr;
}

uint32_t CProgressRegistry::Count() {
    CLockGuard guard(*this);
    return m_progress.Count();
}

int64_t CProgressRegistry::Now() {
    TimeSource source = g_timeSource.load(std::memory_order_acquire);
    return source ? source() : SystemTimeNow();
}

void CProgressRegistry::SetTimeSource(TimeSource source) {
    g_timeSource.store(source, std::memory_order_release);
}
