// A messenger of a fuzz target's own, with its own received-message queue, options and id filter
// beside the SDK core's; made once and kept to the end of the process.
#pragma once

#include "LiveMsg/Messenger/Messenger.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgOptions.h"
#include "msg/ReceiveQueue.h"

struct MessengerFuzzSide {
    ReceiveQueue queue;
    MsgOptions options;
    MsgIdFilter filter;
    Messenger* messenger = nullptr;
    MessengerFuzzSide() {
        MessengerEnv env;
        env.localQueue = &queue;
        env.options = &options;
        env.filter = &filter;
        messenger = HeapNew<Messenger>(&env);
    }
    // What the run left in the queue goes.
    void EmptyQueue() {
        while (queue.Count() > 0)
            queue.RemoveAt(0);
    }
};
