// Feeds arbitrary bytes to the live messaging controller's router: RouteMessage under the message's
// own id, then the same bytes queued and taken by both drains. The first byte picks the kind of the
// connection the message claims (its destination field, where the receive path records it), message
// pop, the hold-back and whether a message is on screen; the rest is the message, in a block of
// exactly its size. Every service is a recording fake that reads all it is given, so nothing may be
// read past the bytes, and an id from the wrong kind of connection must reach no handler.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../src/qorapp/qorlivemain/tests/LiveRecordingServices.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"

namespace {

constexpr int32_t kConnections[] = {livetest::kClient, livetest::kServer, livetest::kGone, -3};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> message(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(message.get(), data + 1, length);
    if (length >= 12) msgwire::PutI32(message.get() + 8, kConnections[control & 3]);
    const uint32_t id = length >= 4 ? msgwire::GetU32(message.get()) : 0;

    livetest::RecordingServices services;
    services.dispatchResult = (control >> 2) & 1;
    services.maneuverMiles = (control & 0x08) ? 0.2 : -1.0;
    services.tripStops = 2;
    services.speedMph = 30.0;
    services.instructionMiles = 0.1;
    LiveMessagingController controller(nullptr, &services);
    controller.messagePop = (control >> 4) & 1;
    controller.messageShown = (control >> 5) & 1;
    controller.RouteMessage(id, message.get(), uint32_t(length));
    const bool fromClient = (control & 3) == 0, fromServer = (control & 3) == 1, local = (control & 3) == 3;
    // A client's bytes never reach a server's handlers, nor a server's the dispatcher.
    for (const std::string& h : services.handled)
        if (fromClient && (h == "amicor" || h == "error" || h == "traffic")) std::abort();
    if (fromServer && !services.dispatched.empty()) std::abort();
    if (!fromClient && !local && !services.guidanceModes.empty()) std::abort();

    services.received.PushBack(message.get(), uint32_t(length));
    services.received.PushBack(message.get(), uint32_t(length));
    controller.ProcessServerReplies();
    controller.ProcessQueuedMessages();
    controller.messageShown = 0;
    services.maneuverMiles = -1.0;
    controller.ProcessQueuedMessages();
    // Whatever it was, nothing of it stays: every entry is routed or dropped.
    if (services.received.Count() != 0) std::abort();
    return 0;
}
