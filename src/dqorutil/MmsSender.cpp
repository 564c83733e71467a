#include "dqorutil/MmsSender.h"

#include "dqorutil/DQorUtil.h"
#include "platform/loader/LibraryLoader.h"
#include "platform/messaging/MmsTransport.h"

namespace {

namespace mms = platform::mms;

constexpr char kCaption[] = "MMS";
constexpr char16_t kRecipientEnd[] = u";";
constexpr uint32_t kOneAttachment = 1;
constexpr uint32_t kSuccessBoxType = 0;

struct ResultText {
    int32_t result;
    const char16_t* text;
};

constexpr ResultText kFailureTexts[] = {
    {mms::kInvalidPointer, u"Invalid Pointer! Send Failed!"},
    {mms::kNoMemory, u"Not enough memory! Send Failed!"},
    {mms::kCreateFailed, u"Create message Failed! Send Failed!"},
    {mms::kFileOversize, u"File oversize! Send Failed!"},
    {mms::kCannotCompress, u"Can't compress to fit the send limit! Send Failed!"},
    {mms::kLaunchFailed, u"Launch TMail failed! Send Failed!"},
    {mms::kProtectedFile, u"Can't Send FL/CD file! Send Failed!"},
    {mms::kFormatNotSupported, u"The file format is not supported! Send Failed!"},
    {mms::kNoStorage, u"Not enough storage! Send Failed!"},
    {mms::kTooManyRecipients, u"Too many recipients! Send Failed!"},
    {mms::kInvalidRecipient, u"Invalid recipient! Send Failed!"},
};
constexpr char16_t kSentText[] = u"Message Sent Successfully!";
constexpr char16_t kUnknownText[] = u"Unknown error! Send Failed!";

const char16_t* TextOf(int32_t result) {
    if (result >= 0) return kSentText;
    for (const ResultText& entry : kFailureTexts)
        if (entry.result == result) return entry.text;
    return kUnknownText;
}

int32_t Transmit(const mms::MmsTransportRequest& request) {
    platform::LibraryLoader& loader = platform::CurrentLibraryLoader();
    platform::LibraryHandle library = loader.Load(mms::kLibraryKey);
    if (library == nullptr) return mms::kFailed;
    int32_t result = mms::kFailed;
    if (auto send = reinterpret_cast<mms::SendMessageNoUIFn>(loader.FindEntry(library, mms::kSendEntry)))
        result = send(&request);
    loader.Unload(library);
    return result;
}

} // namespace

void MmsSender::Send(const MessageRequest& request) {
    CWideString recipients;
    for (uint32_t i = 0; i < request.recipients.Count(); ++i) {
        const CWideString* recipient = request.recipients.GetAt(i);
        if (recipient == nullptr || recipient->IsEmpty()) continue;
        recipients.Append(*recipient);
        recipients.Append(kRecipientEnd);
    }
    if (recipients.IsEmpty()) return;

    // The transport takes a single attachment: the first.
    const CWideString* attachment = request.attachments.GetAt(0);
    mms::MmsTransportRequest transport{u"", recipients.GetBuffer(),
                                       attachment ? attachment->GetBuffer() : u"", kOneAttachment};
    int32_t result = Transmit(transport);
    uint32_t type = result >= 0 ? kSuccessBoxType : DQorUtil::kMessageStop;
    DQorUtil::Instance().ShowMessageBox(TextOf(result), false, kCaption, type, true);
}
