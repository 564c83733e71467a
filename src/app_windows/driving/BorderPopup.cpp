/*
 * Fills the border popup from the country record of the road's jurisdiction and reports the
 * crossing to the engines. The handler reads the code, then the setting, then the record; a
 * negative code or a missing record ends it before anything is reported. The setting decides only
 * between filling the popup and closing it, so the report is sent in both cases.
 */
#include "app_windows/driving/BorderPopup.h"

#include <cstdio>

#include "app_windows/driving/CountryInfo.h"
#include "app_windows/driving/DrivingEngines.h"
#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "language/ArgumentSubstitution.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kSection = "User Settings";
constexpr const char* kShowKey = "ShowCountryBorderWarning";
// The usual limit the sign shows: a town's 50 where speeds are posted in miles, 100 in kilometres.
constexpr int32_t kKilometreSign = 100;
constexpr int32_t kMileSign = 50;

CWideString Wide(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// A null parent gives null, so a lookup inside a sign that was not found simply sets nothing.
QorWidget* Find(QorWidget* parent, const char16_t* name) {
    return parent != nullptr ? parent->FindChild(Wide(name), true) : nullptr;
}

void SetText(QorWidget* parent, const char16_t* name, const CWideString& text) {
    if (QorWidget* widget = Find(parent, name)) {
        widget->SetText(text);
        widget->SetState(WidgetState::kNeedsRedraw, true);
    }
}

void Show(QorWidget* widget) {
    if (widget == nullptr) return;
    widget->SetState(WidgetState::kVisible, true);
    widget->SetState(WidgetState::kNeedsRedraw, true);
}

// The guidance text with its first "%s" replaced by the country's name, marked for translation when
// shown.
CWideString WelcomeText(const CWideString& country) {
    CWideString text = GetGuiDataString(Wide(u"text"), Wide(u"borderwelcometo"));
    // A copy is wrapped, because the caller goes on to show and send the plain country name.
    CWideString name = country;
    WrapTranslationKey(name);
    const int32_t at = text.Find(u"%s", 0);
    // A text without the placeholder is returned whole, with no country name in it.
    if (at < 0) return text;
    CWideString result = text.Mid(0, at);
    result.Append(name);
    // Skips the two characters of the placeholder. In "Now in %s." it is found at 7, so characters
    // 0 to 6 are kept, the name follows, and the rest resumes at 9 with the full stop.
    result.Append(text.Mid(at + 2));
    return result;
}

} // namespace

int32_t OnShowCountryBorderPopup(QorWidget*, QorWidget* dialog) {
    DrivingEngines& engines = GetDrivingEngines();
    const int32_t code = engines.LatestJurisdiction();
    // Only negative codes stop here. Code 0 goes on to ReadCountryInfo, which never finds it, so
    // the popup closes.
    if (code < 0) return 0;
    ConfigStore* store = GetConfigStore();
    // Without a configuration store the popup counts as switched off.
    const bool shown = store != nullptr && store->GetInt(kSection, kShowKey) != 0;
    CountryInfo country;
    if (!ReadCountryInfo(&country, code)) {
        if (dialog != nullptr) dialog->Close(1, 1);
        return 1;
    }
    // Built before the branch, since the report at the end needs it even when the popup closes.
    const CWideString message = WelcomeText(country.name);
    if (shown && dialog != nullptr) {
        SetText(dialog, u"MsgDescription", message);
        SetText(dialog, u"Country", country.name);
        SetText(dialog, u"Driving", country.drivingSide);
        SetText(dialog, u"Units", country.units);
        SetText(dialog, u"Currency", country.currency);
        char number[16];
        std::snprintf(number, sizeof number, "%d",
                      int(country.units.EqualsText(u"km") ? kKilometreSign : kMileSign));
        CWideString speed;
        speed.AssignNarrow(number);
        // With any style other than these two, no sign is shown and the speed is not written
        // anywhere.
        if (country.signStyle.EqualsText(u"NA")) {
            Show(Find(dialog, u"SpeedSign_NA"));
            SetText(dialog, u"SpeedLimit", speed);
        } else if (country.signStyle.EqualsText(u"EU")) {
            QorWidget* sign = Find(dialog, u"SpeedLimit_EU");
            Show(sign);
            SetText(sign, u"speed_circle_white_center", speed);
        }
    } else if (dialog != nullptr) {
        dialog->Close(1, 1);
    }
    engines.SendCountryBorder(country.name, message, country.drivingSide, country.units, country.currency);
    return 1;
}

void BindBorderPopupHandlers(GuiRoot* root) {
    if (root != nullptr) root->RegisterUIFunction(Wide(u"OnShowCountryBorderPopup"), &OnShowCountryBorderPopup);
}
