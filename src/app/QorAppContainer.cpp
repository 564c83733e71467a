#include "app/QorAppContainer.h"

#include "platform/kernel/Clock.h"

QorAppContainer& QorAppContainer::Instance() {
    static QorAppContainer container;
    return container;
}

int QorAppContainer::PostEvent(int32_t code, int32_t param, AppPoint point,
                               const AppEventCompletion* completion, bool /*fromPlayer*/) {
    if (code < kAppEventFirstCode || code > kAppEventLastCode) return 0;
    AppEvent event;
    event.source = kAppEventSourcePosted;
    event.tick = platform::GetTickCount();
    event.code = code;
    event.param = param;
    event.x = point.x;
    event.y = point.y;
    if (completion) {
        event.completion = completion->callback;
        event.userData = completion->userData;
    }
    bool refused;
    {
        CLockGuard guard(m_lock);
        if (m_sink == nullptr) return 0;
        refused = !m_sink->Enqueue(event);
    }
    if (refused && event.completion) event.completion(kAppEventRefused, event.userData);
    return 0;
}

AppEventSink* QorAppContainer::SetEventSink(AppEventSink* sink) {
    CLockGuard guard(m_lock);
    AppEventSink* previous = m_sink;
    m_sink = sink;
    return previous;
}
