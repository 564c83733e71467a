// The application object as the engines see it: the entry through which any thread posts an
// application event for the user-interface thread. The event queue itself (priority classes, merging
// of duplicates, the UI loop) belongs to the application shell; until that exists the events go to a
// replaceable sink, which is where the shell's queue connects and where tests watch what is posted.
//
// Threads: PostEvent may be called from any thread. The sink is called on the posting thread under
// the container's lock, so once SetEventSink has returned no call into the sink it replaced is running.
// Failure: PostEvent answers 0 in every case; an event with a code outside 1 to 130, or posted while
// there is no sink, is dropped silently (as events posted before the queue exists are).
#pragma once

#include <cstdint>

#include "app/AppEvent.h"
#include "dqorutil/CritSectionLock.h"

// Where posted events go: the application's event queue.
class AppEventSink {
public:
    virtual ~AppEventSink() = default;
    // false when the queue refused the event (a duplicate of one already waiting).
    virtual bool Enqueue(const AppEvent& event) = 0;
};

class QorAppContainer {
public:
    QorAppContainer() = default;
    QorAppContainer(const QorAppContainer&) = delete;
    QorAppContainer& operator=(const QorAppContainer&) = delete;

    // The program's one application object.
    static QorAppContainer& Instance();

    // Queues an event for the UI thread. completion may be null; a refused event calls it with
    // kAppEventRefused. fromPlayer marks events replayed by the input player. Always 0.
    int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                  bool fromPlayer);

    // Installs the queue that receives posted events (null: none) and answers the one it replaces.
    AppEventSink* SetEventSink(AppEventSink* sink);

private:
    CritSectionLock m_lock;
    // Guarded by m_lock.
    AppEventSink* m_sink = nullptr;
};
