#include "app_windows/settings/UIHandlerRegistry.h"

#include <iterator>
#include <string_view>

#include "app/AppEventHandler.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/settings/BoundPages.h"
#include "app_windows/settings/CancelScreen.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/DataRegionPages.h"
#include "app_windows/settings/FirstRunPages.h"
#include "app_windows/settings/LivePages.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/MenuPages.h"
#include "app_windows/settings/RouteBindings.h"
#include "app_windows/settings/RoutingProfilePages.h"
#include "app_windows/settings/SettingsMenu.h"
#include "app_windows/settings/TripOptionPages.h"
#include "app_windows/settings/VoicePages.h"
#include "app_windows/settings/WarningPages.h"
#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"

namespace {

// The message-box event of the utility library's bus.
constexpr uint32_t kBusMessageBox = 3;
// A handler of this name resolves to the no-op whoever owns its group.
constexpr const char16_t* kNoOperationName = u"DefaultEvent";

struct OwnerFunctions {
    const UIFunctionEntry* entries = nullptr;
    uint32_t count = 0;
};

// Indexed by UIOwner. Null entries mean that nothing has been handed over and the built-in lookup
// applies.
OwnerFunctions g_owners[size_t(UIOwner::kCount)];

// The send-location group also holds every wizard's Back and Cancel; they are the wizard manager's
// own, so they work before the send-location screens hand theirs over.
const UIFunctionEntry kGenericWizardFunctions[] = {
    {u"WizMgrBack", &WizMgrBack},
    {u"WizMgrCancel", &WizMgrCancel},
};

// Compares the characters, not the pointers. A null name equals nothing, not even another null.
bool Same(const char16_t* a, const char16_t* b) {
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// A template because the shell's entries have a type of their own; it needs just the members name
// and function. The first match wins, and a null table finds nothing whatever its count.
template <typename Entry> UIFunction FindIn(const Entry* entries, uint32_t count, const char16_t* name) {
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (Same(entries[i].name, name)) return entries[i].function;
    return nullptr;
}

UIFunction OwnerFunction(UIOwner owner, const char16_t* name) {
    const OwnerFunctions& given = g_owners[size_t(owner)];
    // A handed-over table replaces the built-in lookup as a whole. A name missing from it gives
    // null here and does not go on to the switch, so an owner must include the built-in names it
    // still wants.
    if (given.entries != nullptr) return FindIn(given.entries, given.count, name);
    // Each table call below overwrites this count, so a table must be searched before the next one
    // is fetched.
    uint32_t count = 0;
    switch (owner) {
    case UIOwner::kShell: {
        const ShellUIFunction* shell = ShellUIFunctions(&count);
        if (UIFunction function = FindIn(shell, count, name)) return function;
        // The shell's data-region names run this library's page.
        const UIFunctionEntry* own = DataRegionPageFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kDialogUtilities:
    case UIOwner::kCommonPages: {
        const UIFunctionEntry* own = CommonPageFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = CancelScreenFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kSettingsPages: {
        // The order of the tables decides when two of them hold the same name: the earlier one
        // supplies the function.
        const UIFunctionEntry* own = SettingsPageFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = FirstRunPageFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = VoicePageFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = WarningPageFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = TripOptionPageFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kMenus: {
        const UIFunctionEntry* own = MenuFunctions(&count);
        if (UIFunction function = FindIn(own, count, name)) return function;
        own = SettingsMenuFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kLiveServices: {
        // Only the live settings page's, until the live screens hand theirs over.
        const UIFunctionEntry* own = LivePageFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kSendLocation:
        return FindIn(kGenericWizardFunctions, uint32_t(std::size(kGenericWizardFunctions)), name);
    case UIOwner::kRoutingProfiles:
        return RoutingProfileFunction(name);
    case UIOwner::kOtherScreens: {
        const UIFunctionEntry* own = OtherScreenFunctions(&count);
        return FindIn(own, count, name);
    }
    case UIOwner::kMapBrowsing: {
        // Only the settings pages' load, until the map-browsing screens hand theirs over.
        const UIFunctionEntry* own = BoundPageLoadFunctions(&count);
        return FindIn(own, count, name);
    }
    default:
        return nullptr;
    }
}

UIFunction Resolve(const UIHandlerGroup& group, const UIHandlerName& entry, bool* standIn) {
    if (standIn != nullptr) *standIn = false;
    const char16_t* handler = entry.handler != nullptr ? entry.handler : entry.name;
    if (group.owner == UIOwner::kNoOperation || Same(handler, kNoOperationName)) return UINoOperation;
    UIFunction function = OwnerFunction(group.owner, handler);
    // An alias falls back to its own name. For "AWStreetCancel" with the handler "WizMgrCancel",
    // the group's owner is asked for "WizMgrCancel" first and then for "AWStreetCancel".
    if (function == nullptr && entry.handler != nullptr) function = OwnerFunction(group.owner, entry.name);
    if (function != nullptr) return function;
    if (standIn != nullptr) *standIn = true;
    return UINoOperation;
}

// Since the insert keeps the first function under a name, the table order decides between
// duplicates.
void BindPass(GuiRoot* root, int32_t pass) {
    uint32_t groups = 0;
    const UIHandlerGroup* table = UIHandlerGroups(&groups);
    CWideString key;
    for (uint32_t g = 0; g < groups; ++g) {
        if (table[g].pass != pass) continue;
        for (uint32_t i = 0; i < table[g].count; ++i) {
            const UIHandlerName& entry = table[g].names[i];
            key.Assign(entry.name);
            root->InsertUIFunction(key, Resolve(table[g], entry, nullptr));
        }
    }
}

} // namespace

// Nothing is rebound here, so names already in the root's table keep their function. An owner
// outside the enumeration is ignored, which keeps the index within the array. A null table with
// count 5 and a real table with count 0 both end as null and 0.
void SetOwnerUIFunctions(UIOwner owner, const UIFunctionEntry* functions, uint32_t count) {
    if (owner >= UIOwner::kCount) return;
    OwnerFunctions& slot = g_owners[size_t(owner)];
    slot.entries = count > 0 ? functions : nullptr;
    slot.count = functions != nullptr ? count : 0;
}

// Searches the groups of both passes and resolves the first entry of that name. The flag is
// cleared at the start, so an unknown name gives null and false.
UIFunction RegistryFunction(const char16_t* name, bool* standIn) {
    if (standIn != nullptr) *standIn = false;
    uint32_t groups = 0;
    const UIHandlerGroup* table = UIHandlerGroups(&groups);
    for (uint32_t g = 0; g < groups; ++g)
        for (uint32_t i = 0; i < table[g].count; ++i)
            if (Same(table[g].names[i].name, name)) return Resolve(table[g], table[g].names[i], standIn);
    return nullptr;
}

void BindBaseUIHandlers(GuiRoot* root) {
    if (root != nullptr) BindPass(root, UIPass::kBase);
}

void BindUIHandlers(GuiRoot* root, int32_t pass) {
    if (root == nullptr) return;
    if (pass == UIPass::kBase) {
        // Emptied first because an insert does not replace: functions left from an earlier binding
        // would otherwise stay in force.
        root->ClearUIFunctions();
        BindBaseUIHandlers(root);
        // From here on a message box the program asks for is the popup of the running interface.
        SetAppEventEntry(kBusMessageBox, &AnswerMessageBox);
        return;
    }
    // The table is not emptied here, so names of the base pass keep the functions they have.
    BindPass(root, UIPass::kFull);
    // The settings pages' bindings come with their names.
    InstallSettingBindings();
}

// Drops what the list held before. The names are pointers into the fixed tables, not copies, and a
// name that stands in two entries can appear twice.
void StandInNames(CDynArray<const char16_t*>* out) {
    if (out == nullptr) return;
    out->SetCount(0);
    uint32_t groups = 0;
    const UIHandlerGroup* table = UIHandlerGroups(&groups);
    for (uint32_t g = 0; g < groups; ++g)
        for (uint32_t i = 0; i < table[g].count; ++i) {
            bool standIn = false;
            Resolve(table[g], table[g].names[i], &standIn);
            if (standIn) out->Append(table[g].names[i].name);
        }
}
