// Prints the contacts the navigator offers as destinations for a typed text: the device's contact
// store (the vCard files of "\Contacts", or of TROVELA_CONTACTS_DIR) and its SIM phonebook
// ("\Contacts\SIM"), filtered as the contact screens filter them.
//
// Usage: contacts <device root> [<text>] [--flags <n>]
// --flags: 1 contacts with an address, 2 contacts with a mobile number, 3 both (a contact with both
// listed twice); without it the list as loaded. Each entry of the level:
//   contact <i> <name> | kinds <bits> | <phone> | <e-mail>
// kinds: 2 home address, 8 work address, 1 another address. "not available" without either folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/ContactSource.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: contacts <device root> [<text>] [--flags <n>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string text;
    uint32_t flags = ContactSource::kInitialFlags;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flags") == 0 && i + 1 < argc) {
            char* end = nullptr;
            flags = uint32_t(std::strtoul(argv[++i], &end, 10));
            if (end == nullptr || *end != 0) return Usage();
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return Usage();
        } else {
            text = argv[i];
        }
    }
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    int status = 0;
    {
        ContactSource source;
        if (!source.IsAvailable()) {
            std::printf("not available\n");
            status = 1;
        } else {
            CWideString filter;
            filter.AssignNarrow(text.c_str());
            source.Filter(filter, 0, flags);
            for (int32_t i = 0; i < source.Count(); ++i) {
                uint32_t kinds = 0;
                uint8_t sim = 0;
                source.GetAddressKinds(i, &kinds);
                const CWideString phone = source.GetPhone(i, &sim);
                std::printf("contact %d %s | kinds %u | %s | %s\n", int(i), source.GetName(i).GetNarrowText(),
                            unsigned(kinds), phone.GetNarrowText(), source.GetEmail(i).GetNarrowText());
            }
        }
    }
    DQorUtil::Instance().Release();
    return status;
}
