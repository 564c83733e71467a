// The gesture recogniser on the way into the queue: raw presses, moves and releases become taps, drags,
// flicks and hold ticks; two-finger moves are thinned; noise is dropped.
#include <cstdlib>

#include "app/QorAppContainer.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CPeriodicTimer.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr int32_t kDefaultDpi = 96;
constexpr uint32_t kSampleMaxAgeMs = 1000;
constexpr int32_t kMinSampleGapMs = 10;
constexpr int32_t kLastControlCharacter = 26;
constexpr uint32_t kHalfMask = 0xFFFF;
constexpr int32_t kHalfShift = 16;

AppPoint SecondFinger(int32_t param) {
    return AppPoint{int32_t(uint32_t(param) & kHalfMask), int32_t((uint32_t(param) >> kHalfShift) & kHalfMask)};
}

int32_t PackFinger(AppPoint p) {
    return int32_t((uint32_t(p.x) & kHalfMask) | ((uint32_t(p.y) & kHalfMask) << kHalfShift));
}

// |a - b| > limit without overflowing on any pair of 32-bit values.
bool Beyond(int32_t a, int32_t b, int32_t limit) {
    return std::llabs(int64_t(a) - int64_t(b)) > int64_t(limit);
}

bool AnyBeyond(AppPoint a, AppPoint b, AppPoint anchorA, AppPoint anchorB, int32_t limit) {
    return Beyond(a.x, anchorA.x, limit) || Beyond(a.y, anchorA.y, limit) || Beyond(b.x, anchorB.x, limit) ||
           Beyond(b.y, anchorB.y, limit);
}

bool IsZero(AppPoint p) {
    return p.x == 0 && p.y == 0;
}

constexpr uint32_t kBusTapQuery = 71;

class TapQueryListener final : public CEventListener {
public:
    explicit TapQueryListener(QorAppContainer* app) : CEventListener(&kBusTapQuery, 1), m_app(app) {}
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload == nullptr || payload->kind != kPayloadValue) return 0;
        auto* value = static_cast<ValueEventPayload*>(payload);
        value->value = uint32_t(m_app->AnswerTapQuery(int32_t(value->value)));
        return 0;
    }

private:
    QorAppContainer* m_app;
};

} // namespace

GestureThresholds GestureThresholds::ForDpi(int32_t dpi) {
    GestureThresholds t;
    t.flickSpeedSquared = int32_t(int64_t(dpi) * 10000 / 96 * dpi / 96);
    t.speedCap = dpi * 1000 / 96;
    t.dragDistance = dpi * 20 / 96;
    t.zoomStartDistance = dpi * 20 / 96;
    t.zoomReanchorDistance = dpi * 20 / 96;
    t.zoomStepDistance = dpi * 5 / 96;
    return t;
}

void QorAppContainer::SetSurfaceMgr(CQorSurfaceMgr* manager) {
    m_surfaceMgr = manager;
    const int dpi = manager != nullptr ? manager->GetDpi() : kDefaultDpi;
    SetGestureThresholds(GestureThresholds::ForDpi(dpi > 0 ? dpi : kDefaultDpi));
}

void QorAppContainer::SetGestureThresholds(const GestureThresholds& thresholds) {
    CLockGuard guard(m_gestureLock);
    m_thresholds = thresholds;
}

GestureThresholds QorAppContainer::Thresholds() {
    CLockGuard guard(m_gestureLock);
    return m_thresholds;
}

uint32_t QorAppContainer::TouchSampleCount() {
    CLockGuard guard(m_gestureLock);
    return m_samples.Count();
}

int32_t QorAppContainer::AnswerTapQuery(int32_t value) {
    CLockGuard guard(m_gestureLock);
    const bool pending = m_tapPending;
    m_tapPending = false;
    if (value == 1) return 1;
    return pending ? 1 : 0;
}

void QorAppContainer::ListenForTapQuery() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr || m_tapListener) return;
    m_tapListener = std::make_unique<TapQueryListener>(this);
    bus->AddListener(m_tapListener.get());
}

void QorAppContainer::StopTapQuery() {
    if (!m_tapListener) return;
    if (CEventBus* bus = GetEventBus()) bus->RemoveListener(m_tapListener.get());
    m_tapListener.reset();
}

// ---- the hold timer ----

void QorAppContainer::PostHoldTick(void* self) {
    static_cast<QorAppContainer*>(self)->PostEvent(AppCode::kHoldTick, 0, AppPoint{}, nullptr, false);
}

void QorAppContainer::RestartHoldTimer() {
    CLockGuard guard(m_holdLock);
    StartHoldTicks();
    m_holdRunning.store(true, std::memory_order_release);
}

void QorAppContainer::StopHoldTimer() {
    CLockGuard guard(m_holdLock);
    if (m_holdRunning.load(std::memory_order_acquire)) StopHoldTicks();
    m_holdRunning.store(false, std::memory_order_release);
}

// Both under the hold lock.
void QorAppContainer::StartHoldTicks() {
    if (!m_holdTimer) {
        m_holdTimer = std::make_unique<CPeriodicTimer>(kTimerMouseHoldDownId, kTimerMouseHoldDown,
                                                       kTimerMouseHoldDownPeriodMs, false);
        m_holdTimer->SetCallback(&QorAppContainer::PostHoldTick, this);
    }
    m_holdTimer->Restart();
}

void QorAppContainer::StopHoldTicks() {
    if (m_holdTimer) m_holdTimer->Pause();
}

void QorAppContainer::DeleteHoldTimer() {
    std::unique_ptr<CPeriodicTimer> timer;
    {
        CLockGuard guard(m_holdLock);
        timer = std::move(m_holdTimer);
        m_holdRunning.store(false, std::memory_order_release);
    }
    timer.reset();
}

// ---- before the queue ----

int32_t QorAppContainer::PreFilterInput(int32_t* code, int32_t* param, AppPoint* point, bool fromPlayer) {
    switch (*code) {
    case AppCode::kCharacter:
    case AppCode::kFocusCharacter:
        return (*param <= kLastControlCharacter && !m_ctrlDown) ? 1 : 0;
    case AppCode::kLeftDown:
    case AppCode::kRightDown:
        if (!fromPlayer && PlayerRunning()) {
            StopPlayer();
            return 1;
        }
        return 0;
    case AppCode::kDoubleClick:
        // A second press of its own, through this filter like any other; its point is turned already.
        Post(AppCode::kLeftDown, *param, *point, nullptr, fromPlayer, false);
        return 1;
    default:
        break;
    }
    bool stopTimer = false;
    int32_t drop = 0;
    {
        CLockGuard guard(m_gestureLock);
        switch (*code) {
        case AppCode::kPointerMove:
            drop = m_buttonHeld ? FilterMove(code, *point, &stopTimer) : 1;
            break;
        case AppCode::kZoomEnd:
            if (IsZero(*point) && IsZero(SecondFinger(*param))) {
                *point = m_lastZoom.a;
                *param = PackFinger(m_lastZoom.b);
            }
            break;
        case AppCode::kZoomMove:
            drop = FilterZoomMove(code, *point, SecondFinger(*param));
            break;
        case AppCode::kLeftUp:
        case AppCode::kRightUp:
            // A release whose press never reached the queue (a press that stopped the player, a
            // refused one) would otherwise tap at the last gesture's press point.
            if (m_buttonHeld) FilterRelease(code, point);
            break;
        case AppCode::kHoldTick:
            if (!m_buttonHeld || m_dragging || m_samples.Count() == 0) drop = 1;
            else *point = AppPoint{m_samples[0].x, m_samples[0].y};
            break;
        default:
            break;
        }
    }
    if (stopTimer) StopHoldTimer();
    return drop;
}

int32_t QorAppContainer::FilterMove(int32_t* code, AppPoint point, bool* stopTimer) {
    // The keyboard kind the queue's merging reads is the root's, which this rule means too.
    if (m_merge.keyboardKind.load(std::memory_order_acquire) == 1) return 1;
    if (!m_dragging) {
        const TouchSample& press = m_samples[0];
        const int32_t limit = m_thresholds.dragDistance;
        if (!Beyond(point.x, press.x, limit) && !Beyond(point.y, press.y, limit)) return 1;
        m_dragging = true;
        *stopTimer = true;
    }
    *code = AppCode::kDrag;
    return 0;
}

void QorAppContainer::DropOldSamples(uint32_t now) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_samples.Count(); ++i)
        if (now - m_samples[i].tick <= kSampleMaxAgeMs) m_samples[kept++] = m_samples[i];
    m_samples.SetCount(kept);
}

void QorAppContainer::AppendSample(AppPoint point, uint32_t now) {
    // Samples past the age the release reads are dropped as they go, so a long drag stays small.
    DropOldSamples(now);
    m_samples.Append(TouchSample{point.x, point.y, now});
}

void QorAppContainer::FilterRelease(int32_t* code, AppPoint* point) {
    m_samples.Append(TouchSample{point->x, point->y, platform::GetTickCount()});
    if (!m_dragging) {
        *code = AppCode::kTap;
        *point = AppPoint{m_samples[0].x, m_samples[0].y};
        return;
    }
    DropOldSamples(platform::GetTickCount());
    // Every run of equal ticks or equal positions collapses to its last member.
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_samples.Count(); ++i) {
        const TouchSample s = m_samples[i];
        if (n > 0) {
            const TouchSample& last = m_samples[n - 1];
            if (last.tick == s.tick || (last.x == s.x && last.y == s.y)) {
                m_samples[n - 1] = s;
                continue;
            }
        }
        m_samples[n++] = s;
    }
    m_samples.SetCount(n);
    if (n < 2) return;
    const FlickVelocity v = ComputeFlickVelocity(&m_samples[0], n, m_thresholds.speedCap);
    const int64_t speedSquared = int64_t(v.vx) * v.vx + int64_t(v.vy) * v.vy;
    if (speedSquared >= m_thresholds.flickSpeedSquared) {
        *code = AppCode::kFlick;
        *point = AppPoint{v.vx, v.vy};
    }
}

FlickVelocity QorAppContainer::ComputeFlickVelocity(const TouchSample* s, uint32_t n, int32_t speedCap) {
    // Wide sums: with weights j*j a fast track of a few dozen samples passes 32 bits.
    __int128 sumX = 0;
    __int128 sumY = 0;
    __int128 sumW = 0;
    int64_t dt = kMinSampleGapMs;
    for (uint32_t j = 1; j < n; ++j) {
        const int64_t w = int64_t(j) * j;
        sumX += __int128(w) * (int64_t(s[j].x) - s[j - 1].x);
        sumY += __int128(w) * (int64_t(s[j].y) - s[j - 1].y);
        sumW += w;
        const int32_t gap = int32_t(s[j].tick - s[j - 1].tick);
        dt = gap <= kMinSampleGapMs ? kMinSampleGapMs : gap;
    }
    if (sumW == 0) return FlickVelocity{0, 0};
    __int128 vx = sumX * 1000 / sumW / dt;
    __int128 vy = sumY * 1000 / sumW / dt;
    const __int128 ax = vx < 0 ? -vx : vx;
    const __int128 ay = vy < 0 ? -vy : vy;
    const __int128 m = ax > ay ? ax : ay;
    if (m > speedCap) {
        if (vx != 0) vx = vx * speedCap / m;
        if (vy != 0) vy = vy * speedCap / m;
    }
    // Uncapped speeds (a cap beyond 32 bits) are held to the 32-bit range the point carries.
    auto clamp = [](__int128 v) {
        if (v > INT32_MAX) return INT32_MAX;
        if (v < INT32_MIN) return INT32_MIN;
        return int32_t(v);
    };
    return FlickVelocity{clamp(vx), clamp(vy)};
}

int32_t QorAppContainer::FilterZoomMove(int32_t* code, AppPoint a, AppPoint b) {
    if (!m_zoomStarted) {
        if (CheckZoomReanchor(a, b)) {
            *code = AppCode::kZoomBegin;
            return 0;
        }
        if (!AnyBeyond(a, b, m_zoomAnchor.a, m_zoomAnchor.b, m_thresholds.zoomStartDistance)) return 1;
    }
    m_zoomStarted = true;
    return IsZoomStepDue(a, b) ? 0 : 1;
}

bool QorAppContainer::CheckZoomReanchor(AppPoint a, AppPoint b) {
    const bool reanchor = m_zoomActive && !m_zoomReanchorDone &&
                          AnyBeyond(a, b, m_zoomAnchor.a, m_zoomAnchor.b, m_thresholds.zoomReanchorDistance);
    if (m_zoomActive) m_zoomReanchorDone = true;
    return reanchor;
}

bool QorAppContainer::IsZoomStepDue(AppPoint a, AppPoint b) {
    if (IsZero(m_lastZoom.a) && IsZero(m_lastZoom.b)) return true;
    return AnyBeyond(m_lastZoom.a, m_lastZoom.b, a, b, m_thresholds.zoomStepDistance);
}

void QorAppContainer::BeginZoom(AppPoint a, AppPoint b) {
    m_zoomAnchor = ZoomPair{a, b};
    m_zoomActive = true;
    m_zoomStarted = false;
    m_lastZoom = ZoomPair{};
}

// ---- after the queue ----

void QorAppContainer::PostFilterInput(int32_t code, int32_t param, AppPoint point) {
    bool stopTimer = false;
    bool restartTimer = false;
    {
        CLockGuard guard(m_gestureLock);
        switch (code) {
        case AppCode::kDrag:
            AppendSample(point, platform::GetTickCount());
            break;
        case AppCode::kFlick:
        case AppCode::kPointerPressHeld:
        case AppCode::kTap:
        case AppCode::kLeftUp:
        case AppCode::kRightUp:
            stopTimer = true;
            m_buttonHeld = false;
            break;
        case AppCode::kZoomBegin:
            stopTimer = true;
            BeginZoom(point, SecondFinger(param));
            break;
        case AppCode::kZoomEnd:
            m_zoomActive = false;
            m_zoomStarted = false;
            m_zoomReanchorDone = false;
            break;
        case AppCode::kZoomMove:
            m_lastZoom = ZoomPair{point, SecondFinger(param)};
            break;
        case AppCode::kLeftDown:
        case AppCode::kRightDown:
            restartTimer = true;
            m_buttonHeld = true;
            m_samples.SetCount(0);
            m_samples.Append(TouchSample{point.x, point.y, platform::GetTickCount()});
            m_dragging = false;
            m_tapPending = true;
            break;
        default:
            break;
        }
    }
    // The timer waits for a tick in progress, and a tick takes the gesture lock.
    if (stopTimer) StopHoldTimer();
    if (restartTimer) RestartHoldTimer();
}
