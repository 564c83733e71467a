// Feeds arbitrary bytes to the SDK text-data commands: the bytes are a Generic Text Data message of a
// client (its id and connection set, every other field as given, its length field included) run by
// the controller against the recording services, and the same bytes as the guidance map record. A
// file name that reaches a service must be bare and carry its extension; the record reader must keep
// to the text and read no more than five fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../src/qorapp/qorlivemain/tests/LiveRecordingServices.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/LiveTextData.h"

namespace {

constexpr uint32_t kGenericTextData = 0xF1000122;

// "save <name>.trp" and the like: the name must stay in its folder.
void CheckName(const std::string& handled, const char* verb, const char* extension) {
    const std::string prefix = std::string(verb) + " ";
    if (handled.compare(0, prefix.size(), prefix) != 0) return;
    const std::string file = handled.substr(prefix.size());
    const size_t ext = std::strlen(extension);
    if (file.size() <= ext || file.compare(file.size() - ext, ext, extension) != 0) std::abort();
    const std::string name = file.substr(0, file.size() - ext);
    if (!IsBareFileName(name.c_str())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> message(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(message.get(), data, size);
    if (size >= 4) msgwire::PutU32(message.get(), kGenericTextData);
    if (size >= 12) msgwire::PutI32(message.get() + 8, livetest::kClient);

    livetest::RecordingServices services;
    LiveMessagingController controller(nullptr, &services);
    controller.RouteMessage(kGenericTextData, message.get(), uint32_t(size));
    for (const std::string& h : services.handled) {
        CheckName(h, "save", ".trp");
        CheckName(h, "load", ".trp");
        CheckName(h, "play", ".gps");
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    GuidanceMapRecord record;
    const int32_t fields = ReadGuidanceMapRecord(text.c_str(), &record);
    if (fields < 0 || fields > 5) std::abort();
    controller.RenderGuidanceMap(text.c_str());
    return 0;
}
