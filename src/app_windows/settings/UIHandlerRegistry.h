// The handler registry: every UI function name the screens' documents and the program's own code use,
// bound to the function that runs it in the GUI root's table of UI functions.
//
// The names stand in fixed tables, one per owning screen group, each a share of one of the two passes:
// BindUIHandlers(root, 1) empties the root's table and binds the base names (the screens that can show
// before the start-up checks end: unpacking, the first-run language wizard, messages); any other pass
// binds the full table. The base table begins with "DefaultEvent" and "None", the no-op the root answers
// for every unknown name. A name binds through an insert that keeps the first function bound under it,
// so a second full pass changes nothing.
//
// An owner hands its functions over by name with SetOwnerUIFunctions before the program starts its user
// interface; a name whose owner has not handed over its function binds UINoOperation as a stand-in
// (StandInNames lists them). The shell's functions come from its own table, this library's from its own.
// An alias names the function of another name of the tables ("AWStreetCancel" runs "WizMgrCancel"'s).
//
// User-interface thread only, like the root's table; SetOwnerUIFunctions before the user interface runs.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "widgets/WidgetHost.h"

class GuiRoot;

// Who supplies the functions of a group of names.
enum class UIOwner : uint8_t {
    kShell,
    kNoOperation,
    kCommonPages,
    kLocalSearch,
    kContentDownload,
    kSocialNetwork,
    kSendLocation,
    kPoiImport,
    kLiveServices,
    kSettingsPages,
    kDialogUtilities,
    kRouteScreens,
    kDrivingScreen,
    kMapBrowsing,
    kGpsScreens,
    kRoutingProfiles,
    kTrafficScreens,
    kDestinationLaunchers,
    kRoadsideTruck,
    kAddressWizard,
    kContacts,
    kCoordinates,
    kFavourites,
    kPoiSearch,
    kPoiAlert,
    kMenus,
    kOtherScreens,
    kCount
};

namespace UIPass {
constexpr int32_t kFull = 0;
constexpr int32_t kBase = 1;
} // namespace UIPass

constexpr uint32_t kBaseUIHandlerNames = 79;
constexpr uint32_t kFullUIHandlerNames = 740;

// One name of the tables; handler is the name whose function it runs (null: its own).
struct UIHandlerName {
    const char16_t* name;
    const char16_t* handler;
};

struct UIHandlerGroup {
    const char* title;
    UIOwner owner;
    int32_t pass;
    const UIHandlerName* names;
    uint32_t count;
};

// Every group, the base pass's first, each pass in binding order.
const UIHandlerGroup* UIHandlerGroups(uint32_t* count);

// A function an owner hands over, under its name (for an alias group, the group's handler name).
struct UIFunctionEntry {
    const char16_t* name;
    UIFunction function;
};
// The owner's functions from now on (the table stays the caller's and must outlive the bindings); null
// or 0 takes them back. The shell and this library hand over their own without a call.
void SetOwnerUIFunctions(UIOwner owner, const UIFunctionEntry* functions, uint32_t count);

// The function the tables give the name: its owner's, the no-op, or the stand-in (UINoOperation); null
// for a name outside the tables. standIn (optional) tells whether it is a stand-in.
UIFunction RegistryFunction(const char16_t* name, bool* standIn = nullptr);

// The passes (see above). Pass 1 also routes the message-box event to the popup.
void BindUIHandlers(GuiRoot* root, int32_t pass);
void BindBaseUIHandlers(GuiRoot* root);

// The names of the tables whose owner has not handed over their function, in table order.
void StandInNames(CDynArray<const char16_t*>* out);
