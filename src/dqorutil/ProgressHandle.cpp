#include "dqorutil/ProgressHandle.h"

#include "dqorutil/DQorUtil.h"
#include "dqorutil/TimeHelpers.h"

namespace {

// Estimates are not recomputed more often than this.
constexpr int64_t kEstimateIntervalTicks = 2 * kFileTimeTicksPerSecond;
constexpr double kPercent = 100.0;
constexpr char16_t kEmptyText[] = u"";

} // namespace

ProgressHandle::ProgressHandle(const char* name, Callback callback, int32_t value)
    : m_callback(callback), m_value(value) {
    if (CProgressRegistry* registry = GetProgressRegistry()) m_progress = registry->Acquire(name);
}

ProgressHandle::~ProgressHandle() {
    Drop();
}

void ProgressHandle::Drop() {
    if (m_progress == nullptr) return;
    CProgress* progress = m_progress;
    m_progress = nullptr;
    progress->Owner()->Release(progress);
}

void ProgressHandle::Share(CProgress* progress) {
    if (progress != nullptr) m_progress = progress->Owner()->Acquire(progress->Name());
}

void ProgressHandle::Copy(const ProgressHandle* source) {
    if (source == this) return;
    Drop();
    m_callback = source ? source->m_callback : nullptr;
    m_value = source ? source->m_value : 0;
    if (source && source->m_progress) {
        Share(source->m_progress);
        return;
    }
    if (CProgressRegistry* registry = GetProgressRegistry()) m_progress = registry->CreateAnonymous();
}

void ProgressHandle::Assign(const ProgressHandle& other) {
    if (&other == this) return;
    m_callback = other.m_callback;
    m_value = other.m_value;
    Drop();
    Share(other.m_progress);
}

template <class Change> void ProgressHandle::Update(int32_t code, Change change) {
    if (m_progress == nullptr) return;
    CLockGuard guard(*m_progress->Owner());
    change(*m_progress);
    Notify(code);
}

int32_t ProgressHandle::Call(int32_t code, int32_t value, const char16_t* text) const {
    return m_callback ? m_callback(code, value, text) : 0;
}

void ProgressHandle::SetRange(int32_t n) {
    Update(kProgressRangeSet, [n](CProgress& p) {
        p.m_range = n;
        p.m_position = 0;
        p.RestartMeasurement(CProgressRegistry::Now());
        p.m_cancelled = 0;
    });
    Call(kProgressPositionSet, 0, nullptr);
    Call(kProgressRangeSet, n, nullptr);
}

void ProgressHandle::AddRange(int32_t n) {
    Update(kProgressRangeIncreased, [n](CProgress& p) { p.m_range += n; });
    Call(kProgressRangeIncreased, n, nullptr);
}

void ProgressHandle::SubRange(int32_t n) {
    Update(kProgressRangeReduced, [n](CProgress& p) {
        p.m_range -= n;
        if (p.m_position > p.m_range) p.m_position = p.m_range > 0 ? p.m_range : 0;
    });
    Call(kProgressRangeReduced, n, nullptr);
}

void ProgressHandle::SetPosition(int32_t n) {
    if (m_progress) {
        CLockGuard guard(*m_progress->Owner());
        CProgress& p = *m_progress;
        if (n >= 0 && n <= p.m_range) {
            p.m_position = n;
            p.RestartMeasurement(CProgressRegistry::Now());
            p.m_cancelled = 0;
            Notify(kProgressPositionSet);
        }
    }
    Call(kProgressPositionSet, n, nullptr);
}

void ProgressHandle::Advance(int32_t n) {
    Update(kProgressAdvanced, [n](CProgress& p) {
        int64_t position = int64_t(p.m_position) + n;
        if (position > p.m_range) position = p.m_range;
        p.m_position = position < 0 ? 0 : int32_t(position);
    });
    Call(kProgressAdvanced, n, nullptr);
}

void ProgressHandle::SetText(int32_t code, CWideString CProgress::*field, const char16_t* text) {
    if (text == nullptr) text = kEmptyText;
    Update(code, [field, text](CProgress& p) { (p.*field).Assign(text); });
    Call(code, 0, text);
}

void ProgressHandle::SetTitle(const char16_t* text) {
    SetText(kProgressTitle, &CProgress::m_title, text);
}

void ProgressHandle::SetDetail(const char16_t* text) {
    SetText(kProgressDetail, &CProgress::m_detail, text);
}

void ProgressHandle::SetStepText(const char16_t* text) {
    SetText(kProgressStepText, &CProgress::m_stepText, text);
}

void ProgressHandle::Cancel() {
    if (m_progress) {
        CLockGuard guard(*m_progress->Owner());
        m_progress->m_cancelled = 1;
        // A worker held in WaitIfPaused wakes and sees the flag.
        m_progress->m_resumeEvent.Set();
        Notify(kProgressCancelled);
        m_progress->m_position = 0;
    }
    Call(kProgressCancelled, 0, nullptr);
}

int32_t ProgressHandle::GetPosition() const {
    if (m_progress == nullptr) return 0;
    CLockGuard guard(*m_progress->Owner());
    return m_progress->m_position;
}

int32_t ProgressHandle::GetPercent() const {
    if (m_progress == nullptr) return 0;
    CLockGuard guard(*m_progress->Owner());
    if (m_progress->m_range == 0) return 0;
    return int32_t(double(m_progress->m_position) * kPercent / double(m_progress->m_range));
}

bool ProgressHandle::IsCancelled() const {
    if (m_callback) return Call(kProgressAskCancelled, 0, nullptr) != 0;
    if (m_progress == nullptr) return false;
    CLockGuard guard(*m_progress->Owner());
    return m_progress->m_cancelled != 0;
}

bool ProgressHandle::WaitIfPaused() const {
    if (IsCancelled()) return false;
    if (m_progress) platform::WaitForSingleObject(&m_progress->ResumeEvent(), platform::kInfinite);
    return !IsCancelled();
}

void ProgressHandle::UpdateEstimate() {
    if (m_progress == nullptr) return;
    int64_t now = CProgressRegistry::Now();
    CLockGuard guard(*m_progress->Owner());
    CProgress& p = *m_progress;
    if (now - p.m_lastSampleTime < kEstimateIntervalTicks) return;
    p.m_lastSampleTime = now;
    if (p.m_position == p.m_measureBase) return;
    double elapsedSeconds = double(now - p.m_measureStart) / double(kFileTimeTicksPerSecond);
    double remaining =
        elapsedSeconds * double(p.m_range - p.m_position) / double(p.m_position - p.m_measureBase);
    p.m_remainingSeconds = uint32_t(remaining > 0 ? remaining : 0);
}

void ProgressHandle::Notify(int32_t code) {
    if (m_progress == nullptr) return;
    CDynArray<CProgressListener*>& listeners = m_progress->Listeners();
    for (uint32_t i = 0; i < listeners.Count(); ++i)
        listeners[i]->OnProgress(code, m_value);
}

void ProgressHandle::RefreshListeners() {
    if (m_progress == nullptr) return;
    CLockGuard guard(*m_progress->Owner());
    CDynArray<CProgressListener*>& listeners = m_progress->Listeners();
    for (uint32_t i = 0; i < listeners.Count(); ++i)
        listeners[i]->OnRefresh();
}

void ProgressHandle::AddListener(CProgressListener* listener) {
    if (m_progress == nullptr || listener == nullptr) return;
    CLockGuard guard(*m_progress->Owner());
    m_progress->Listeners().Append(listener);
}

void ProgressHandle::RemoveListener(CProgressListener* listener) {
    if (m_progress == nullptr) return;
    CLockGuard guard(*m_progress->Owner());
    CDynArray<CProgressListener*>& listeners = m_progress->Listeners();
    for (uint32_t i = listeners.Count(); i > 0; --i) {
        if (listeners[i - 1] != listener) continue;
        CProgressListener** items = listeners.Data();
        for (uint32_t j = i; j < listeners.Count(); ++j)
            items[j - 1] = items[j];
        listeners.SetCount(listeners.Count() - 1);
    }
}
