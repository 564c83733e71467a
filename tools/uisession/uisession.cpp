// uisession <device root> <script> --out <folder> [--window] [--tick-times <file>]: the navigator in this
// process on the device (headless unless --window), driven by a script of one command a line, as a driver
// would drive it: taps, rows, typed text and keys posted to the main window as the window layer posts input,
// a GPS fix fed as a receiver's sentences, and the active trip's route driven by the track playback. Each
// "shot" writes the presented frame as <nn>-<name>.png into the out folder, and the top dialog with its
// widgets' texts and visibility into session.log there.
//   gps <lat>,<lon>        a standing fix: an RMC and a GGA a second
//   wait <dialog> [s]      until that dialog is on top (default 30 s)
//   text <widget> <s> <re> until a widget of the top dialog shows a text the regular expression finds in
//                          (a route calculated: its summary past "0.0 mi"), at most s seconds
//   moved [s]              until guidance has the vehicle elsewhere than where the command found it
//                          (default 30 s): a driven or demonstrated route under way
//   tap <widget>           a press at the centre of a widget of the top dialog
//   row <list> <n>         a press at the centre of a list's row n (from 0), or of a group's (a settings
//                          page's check boxes and choices)
//   type <text>            the text's characters
//   key <code>             a key's down and up (virtual key code)
//   shot <name>            a shot
//   drive <factor>         the active trip's route as a track, played at factor times real time
//   arrive <seconds>       a shot every 10 s of drive until the destination is nearer than 0.05 mile
//   registry <name>=<value> a string value under HKLM \SOFTWARE\Navi\Navigation of the device's registry
//   post <code> [<value>]  an application event posted to the navigator's queue, as another program's
//                          notice comes (code 1 to 130, value a 32-bit number, default 0)
//   setting <section>\<key>[=<value>]
//                          without a value, "setting <section>\<key> = <value>" (the store's answer) into
//                          session.log: what a page saved; with one, the user layer written on the UI
//                          thread as a page writes it (a number as a number, else a text)
// With --tick-times, each look at the drive also times the driving screen's tick (its panel record,
// texts and icons) and the frame it causes on the UI thread, and the times in milliseconds go to the
// file, one a line. Blank lines and lines starting with '#' are skipped. Exit 0 after the navigator's normal
// end, 2 for a command that cannot be carried out (the line and the top dialog on stderr), 3 for a wait that
// timed out (after a last shot), 1 for a start that failed.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppPoiSearchSession.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "platform/registry/Registry.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "testsupport/ProgramDrive.h"
#include "testsupport/ProgramRun.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr int kBadCommand = 2;
constexpr int kTimedOut = 3;
constexpr int kStartFailed = 1;
constexpr int kDefaultWaitSeconds = 30;
// A widget or row the script names must be there within this.
constexpr int kWidgetMs = 10000;
// Each look for a row, in a list box and then in the groups, lasts this long; they take turns until a
// widget's wait is over.
constexpr int kGroupRowLookMs = 500;
// Arrived: the destination nearer than this.
constexpr double kArrivedMiles = 0.05;
// A shot of the drive after every this many seconds of it.
constexpr double kDriveShotSeconds = 10.0;
constexpr double kMicroDegrees = 1e6;
// A shot waits for the screen to be quiet this long, at most kSettleMostMs, looking every kSettleLookMs.
constexpr int kSettleQuietMs = 600;
constexpr int kSettleMostMs = 8000;
constexpr int kSettleLookMs = 100;
// How often the drive's position is looked at (real time).
constexpr int kDriveLookMs = 200;
// Where other programs hand the navigator a destination.
constexpr const char* kHandOverKey = "\\SOFTWARE\\Navi\\Navigation";
// The application's event codes.
constexpr long kFirstAppCode = 1;
constexpr long kLastAppCode = 130;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) cp = c & (0x3F >> extra);
        if (i + size_t(extra) >= utf8.size()) break; // a character cut short
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

class Session {
public:
    Session(testsupport::ProgramRun& run, std::string out, std::string tickTimes)
        : m_run(run), m_out(std::move(out)), m_tickTimes(std::move(tickTimes)) {
        m_log.open(m_out + "/session.log", std::ios::trunc);
    }
    ~Session() { m_fix.Stop(); }

    // 0 when the script ran to its end, else the exit status.
    int Run(const std::string& script) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "uisession: cannot read the script %s\n", script.c_str());
            return kBadCommand;
        }
        std::string text;
        while (std::getline(in, text)) {
            ++m_line;
            m_text = Trim(text);
            if (m_text.empty() || m_text[0] == '#') continue;
            m_log << "line " << m_line << ": " << m_text << "\n";
            m_log.flush();
            const int status = Command(m_text);
            if (status != 0) return status;
        }
        return 0;
    }

private:
    int Fail(int status, const std::string& why) {
        std::string top;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            top = testsupport::ProgramRun::TopName(root);
            return true;
        });
        if (status == kTimedOut) Shot("timeout");
        std::fprintf(stderr, "uisession: line %d \"%s\": %s (top dialog \"%s\")\n", m_line, m_text.c_str(),
                     why.c_str(), top.c_str());
        m_log << "failed at line " << m_line << ": " << why << " (top " << top << ")\n";
        m_log.flush();
        return status;
    }

    int Command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        rest = Trim(rest);
        if (verb == "gps") {
            double lat = 0, lon = 0;
            if (std::sscanf(rest.c_str(), "%lf,%lf", &lat, &lon) != 2 || std::fabs(lat) > 90 ||
                std::fabs(lon) > 180)
                return Fail(kBadCommand, "gps wants <lat>,<lon>");
            m_fix.Start(lat, lon);
            return 0;
        }
        if (verb == "wait") {
            std::istringstream args(rest);
            std::string dialog;
            int seconds = kDefaultWaitSeconds;
            args >> dialog;
            if (dialog.empty()) return Fail(kBadCommand, "wait wants a dialog's name");
            if (!(args >> seconds)) seconds = kDefaultWaitSeconds;
            if (seconds <= 0) return Fail(kBadCommand, "wait wants a time above 0 s");
            // Every change of the dialog stack and the wizards while it waits goes to the log, so that
            // a page that never came shows what happened instead.
            const auto began = std::chrono::steady_clock::now();
            std::string seen;
            const bool came = m_run.WaitFor(
                [&](AppContainerRoot* root) {
                    const std::string now = StackAndWizards(root);
                    if (now != seen) {
                        seen = now;
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - began)
                                            .count();
                        m_log << "  +" << ms << " ms " << now << "\n";
                    }
                    return testsupport::ProgramRun::TopName(root) == dialog;
                },
                seconds * 1000);
            if (!came)
                return Fail(kTimedOut,
                            "\"" + dialog + "\" did not come in " + std::to_string(seconds) + " s");
            return 0;
        }
        if (verb == "text") {
            std::istringstream args(rest);
            std::string widget, pattern;
            int seconds = 0;
            std::getline(args >> widget >> seconds, pattern);
            pattern = Trim(pattern);
            if (!args || seconds <= 0 || pattern.empty())
                return Fail(kBadCommand, "text wants <widget> <s> <re>");
            std::regex wanted;
            try {
                wanted = std::regex(pattern);
            } catch (const std::regex_error&) {
                return Fail(kBadCommand, "text: \"" + pattern + "\" is no regular expression");
            }
            CWideString name;
            name.Assign(Utf16(widget).c_str());
            std::string last;
            const bool shown = m_run.WaitFor(
                [&](AppContainerRoot* root) {
                    QorWidget* top = root->GetTopDialog(true);
                    QorWidget* found = top != nullptr ? top->FindChild(name, true) : nullptr;
                    last = found != nullptr ? found->Text().GetNarrowText() : "(no such widget)";
                    return found != nullptr && std::regex_search(last, wanted);
                },
                seconds * 1000);
            if (!shown)
                return Fail(kTimedOut,
                            widget + " still shows \"" + last + "\" after " + std::to_string(seconds) + " s");
            return 0;
        }
        if (verb == "moved") {
            const int seconds = rest.empty() ? kDefaultWaitSeconds : std::atoi(rest.c_str());
            if (seconds <= 0) return Fail(kBadCommand, "moved wants a time above 0 s");
            std::string from;
            m_run.AskOnUi([&](AppContainerRoot*) {
                from = VehicleAt();
                return true;
            });
            if (!m_run.WaitFor([&](AppContainerRoot*) { return VehicleAt() != from; }, seconds * 1000))
                return Fail(kTimedOut,
                            "the vehicle stayed at " + from + " for " + std::to_string(seconds) + " s");
            return 0;
        }
        if (verb == "tap") {
            if (rest.empty()) return Fail(kBadCommand, "tap wants a widget's name");
            return Press(rest, -1);
        }
        if (verb == "row") {
            std::istringstream args(rest);
            std::string list;
            int row = -1;
            if (!(args >> list >> row) || row < 0) return Fail(kBadCommand, "row wants <list> <n>");
            return Press(list, row);
        }
        if (verb == "type") {
            for (char16_t unit : Utf16(rest))
                m_run.Type(unit);
            return 0;
        }
        if (verb == "key") {
            char* end = nullptr;
            const long code = std::strtol(rest.c_str(), &end, 0);
            if (rest.empty() || *end != '\0' || code <= 0 || code > 0xFF)
                return Fail(kBadCommand, "key wants a code");
            m_run.Key(uint32_t(code));
            return 0;
        }
        if (verb == "shot") {
            if (rest.empty() ||
                rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
                return Fail(kBadCommand, "shot wants a name of letters, digits, '-' and '_'");
            if (!Shot(rest)) return Fail(kBadCommand, "no frame was presented");
            return 0;
        }
        if (verb == "drive") {
            const double factor = std::atof(rest.c_str());
            if (!(factor > 0) || factor > 1000) return Fail(kBadCommand, "drive wants a factor above 0");
            return Drive(factor);
        }
        if (verb == "arrive") {
            const int seconds = std::atoi(rest.c_str());
            if (seconds <= 0) return Fail(kBadCommand, "arrive wants a time above 0 s");
            if (!m_driving) return Fail(kBadCommand, "arrive comes after drive");
            return Arrive(seconds);
        }
        if (verb == "registry") {
            const size_t equals = rest.find('=');
            if (equals == std::string::npos || equals == 0)
                return Fail(kBadCommand, "registry wants <name>=<value>");
            const std::string name = Trim(rest.substr(0, equals));
            if (!platform::registry::SetString(platform::registry::kLocalMachine, kHandOverKey, name,
                                               rest.substr(equals + 1)))
                return Fail(kBadCommand, "the registry file could not be written");
            return 0;
        }
        if (verb == "post") {
            std::istringstream args(rest);
            std::string codeText, valueText;
            args >> codeText >> valueText;
            char* end = nullptr;
            const long code = std::strtol(codeText.c_str(), &end, 10);
            if (codeText.empty() || *end != '\0' || code < kFirstAppCode || code > kLastAppCode)
                return Fail(kBadCommand, "post wants a code from 1 to 130");
            long long value = 0;
            if (!valueText.empty()) {
                value = std::strtoll(valueText.c_str(), &end, 0);
                if (*end != '\0' || value < INT32_MIN || value > UINT32_MAX)
                    return Fail(kBadCommand, "post wants a 32-bit value");
            }
            QorAppContainer::Instance().PostEvent(int32_t(code), int32_t(uint32_t(value)), AppPoint{},
                                                  nullptr, false);
            return 0;
        }
        if (verb == "setting") return Setting(rest);
        return Fail(kBadCommand, "unknown command " + verb);
    }

    // The dialog stack (hidden ones marked) and each running wizard with its page, on the UI thread.
    static std::string StackAndWizards(AppContainerRoot* root) {
        std::string text = "stack";
        for (uint32_t i = 0; i < root->DialogCount(); ++i)
            if (QorWidget* dialog = root->DialogAt(i))
                text += std::string(" ") + dialog->Name().GetNarrowText() +
                        (dialog->TestState(WidgetState::kVisible, false) ? "" : "(hidden)");
        if (WizMgr* wizards = WizMgr::Instance())
            for (uint32_t i = 0; i < wizards->RunningCount(); ++i)
                if (const WizardInstance* w = wizards->RunningAt(i))
                    text += " | wizard " + std::string(w->declaration.name.GetNarrowText()) + " page " +
                            std::to_string(w->pageIndex);
        return text;
    }

    // The key follows the last backslash before any "="; the section is what comes before it.
    int Setting(const std::string& rest) {
        const size_t equals = rest.find('=');
        const std::string path = Trim(rest.substr(0, equals));
        const size_t slash = path.rfind('\\');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
            return Fail(kBadCommand, "setting wants <section>\\<key>[=<value>]");
        const std::string section = path.substr(0, slash), key = path.substr(slash + 1);
        if (equals != std::string::npos) {
            const std::string value = Trim(rest.substr(equals + 1));
            char* end = nullptr;
            const long long number = std::strtoll(value.c_str(), &end, 10);
            const bool isNumber =
                !value.empty() && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX;
            int written = 0;
            m_run.AskOnUi([&](AppContainerRoot*) {
                written = isNumber ? Config_SetUserInt(section.c_str(), key.c_str(), int32_t(number))
                                   : Config_SetUserString(section.c_str(), key.c_str(), value.c_str());
                return true;
            });
            if (written == 0) return Fail(kBadCommand, "the user settings could not take " + path);
            return 0;
        }
        std::string answer;
        m_run.AskOnUi([&](AppContainerRoot*) {
            ConfigStore* store = GetConfigStore();
            if (store == nullptr) return true;
            char text[256] = {};
            // A number has no text of its own in the store.
            answer = store->GetString(section.c_str(), key.c_str(), text, sizeof text) != 0
                         ? std::string(text)
                         : std::to_string(store->GetInt(section.c_str(), key.c_str()));
            return true;
        });
        m_log << "setting " << path << " = " << answer << "\n";
        m_log.flush();
        return 0;
    }

    // A press at the widget's (or its row's) centre, logged with the widget the dialog finds there.
    // The centre of row n of a group of the top dialog (a settings page's check boxes and choices), whose
    // rows are widgets of their own; false when it never had that row.
    bool GroupRowCentre(const std::string& name, int32_t row, int32_t* x, int32_t* y, int waitMs) {
        CWideString wanted;
        wanted.Assign(Utf16(name).c_str());
        return m_run.WaitFor(
            [&](AppContainerRoot* root) {
                QorWidget* top = root->GetTopDialog(true);
                QorWidget* group = top != nullptr ? top->FindChild(wanted, true) : nullptr;
                UIDataSource* rows = group != nullptr ? group->DataSource() : nullptr;
                QorWidget* cell =
                    rows != nullptr && row < int32_t(rows->RowCount()) ? rows->GetRowWidget(row) : nullptr;
                if (cell == nullptr) return false;
                const ShortRect r = cell->GetAbsoluteRect();
                *x = (r.left + r.right) / 2;
                *y = (r.top + r.bottom) / 2;
                return true;
            },
            waitMs);
    }

    // Row n of a list (a search's results fill it a while after the typing) or of a group, whichever
    // the top dialog comes to have first.
    bool RowCentre(const std::string& name, int32_t row, int32_t* x, int32_t* y) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWidgetMs);
        do {
            if (m_run.FindWidgetCentre(Utf16(name).c_str(), row, x, y, kGroupRowLookMs)) return true;
            if (GroupRowCentre(name, row, x, y, kGroupRowLookMs)) return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    int Press(const std::string& name, int32_t row) {
        int32_t x = 0, y = 0;
        if (row < 0 ? !m_run.FindWidgetCentre(Utf16(name).c_str(), row, &x, &y, kWidgetMs)
                    : !RowCentre(name, row, &x, &y))
            return Fail(kBadCommand,
                        row < 0 ? "no widget " + name : "no row " + std::to_string(row) + " of " + name);
        std::string hit;
        bool onPanel = true;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            const ShortRect panel = root->GetRect();
            onPanel = x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom;
            QorWidget* top = root->GetTopDialog(true);
            QorWidget* found = top != nullptr ? top->HitTest(WidgetPoint{x, y}) : nullptr;
            hit = found != nullptr ? found->Name().GetNarrowText() : "nothing";
            return true;
        });
        m_log << "press " << x << "," << y << " on " << hit << (onPanel ? "" : " (off the panel)") << "\n";
        // A driver could not press there; the press still goes, so that the session shows what follows.
        if (!onPanel)
            std::fprintf(stderr, "uisession: line %d: %s lies off the panel at %d,%d\n", m_line, name.c_str(),
                         x, y);
        m_run.Press(x, y);
        return 0;
    }

    // Until the screen has presented nothing new for a while (what the last commands started, searches
    // and map drawing among them, shows), at most a few seconds.
    void Settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMostMs);
        uint32_t seen = platform::window::FramesPresented();
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleLookMs));
            m_run.AskOnUi([](AppContainerRoot*) { return true; });
            platform::window::FlushScreen(kSettleMostMs);
            const uint32_t now = platform::window::FramesPresented();
            if (now != seen) {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quietSince >=
                       std::chrono::milliseconds(kSettleQuietMs)) {
                return;
            }
        }
    }

    // The presented frame, and the top dialog with its widgets.
    bool Shot(const std::string& name, bool settle = true) {
        if (settle) Settle();
        char file[16];
        std::snprintf(file, sizeof file, "%02d-", ++m_shots);
        const std::string path = m_out + "/" + file + name + ".png";
        std::string lines;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(true);
            lines =
                "shot " + std::string(file) + name + " top " + testsupport::ProgramRun::TopName(root) + "\n";
            lines += "  stack";
            for (uint32_t i = 0; i < root->DialogCount(); ++i)
                if (QorWidget* dialog = root->DialogAt(i))
                    lines += std::string(" ") + dialog->Name().GetNarrowText() +
                             (dialog->TestState(WidgetState::kVisible, false) ? "" : "(hidden)");
            lines += "\n";
            // Where a running wizard's stop stands, so that a session can be checked against the map.
            if (WizMgr* wizards = WizMgr::Instance();
                wizards != nullptr && wizards->IsRunning(CWideString())) {
                char stop[64];
                std::snprintf(stop, sizeof stop, "  stop %.6f,%.6f\n", wizards->Stop.Latitude / 1e6,
                              wizards->Stop.Longitude / 1e6);
                lines += stop;
            }
            // Where guidance has the vehicle, so that a session can tell a moving vehicle from a still one.
            if (const std::string vehicle = VehicleAt(); !vehicle.empty())
                lines += "  vehicle " + vehicle + "\n";
            if (top != nullptr) Describe(top, 1, &lines);
            return true;
        });
        m_log << lines;
        m_log.flush();
        return m_run.WritePresented(path);
    }
    // Where guidance has the vehicle ("lat,lon"), "" without a position; on the UI thread.
    static std::string VehicleAt() {
        const GuidanceState* state = Guidance_GetState();
        const PositionFix* at = state != nullptr ? state->GetLatestPosition() : nullptr;
        if (at == nullptr) return std::string();
        char vehicle[64];
        std::snprintf(vehicle, sizeof vehicle, "%.6f,%.6f", at->latitude, at->longitude);
        return vehicle;
    }
    static void Describe(QorWidget* widget, int depth, std::string* out) {
        const uint32_t count = widget->GetChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            QorWidget* child = widget->Child(i);
            if (child == nullptr) continue;
            std::string text = child->Text().GetNarrowText();
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ' ';
            out->append(std::string(size_t(depth) * 2, ' ') + child->Name().GetNarrowText() + " " +
                        (child->TestState(WidgetState::kVisible, true) ? "visible" : "hidden") + " \"" +
                        text + "\"");
            const int32_t rows = child->GetRowCount();
            if (rows > 0) {
                out->append(" rows " + std::to_string(rows));
                for (int32_t r = 0; r < rows && r < 5; ++r)
                    out->append(std::string(" | ") + child->GetRowText(r).GetNarrowText());
            }
            out->append("\n");
            Describe(child, depth + 1, out);
        }
    }

    int Drive(double factor) {
        int made = 0;
        int32_t lat = 0, lon = 0;
        m_run.AskOnUi([&](AppContainerRoot*) {
            made = testsupport::MakeGuidanceRouteTrack(&lat, &lon);
            return true;
        });
        if (made == 0) return Fail(kBadCommand, "no active trip to drive");
        if (made < 0) return Fail(kBadCommand, "the trip's route could not be made a track");
        m_destLat = lat;
        m_destLon = lon;
        m_fix.Stop();
        GPSData::Instance().SetPlaybackSpeedFactor(factor);
        GPSData::Instance().StartTrackPlayback(testsupport::kRouteTrackName);
        m_factor = factor;
        m_driving = true;
        m_log << "drive to " << m_destLat / kMicroDegrees << "," << m_destLon / kMicroDegrees << " at "
              << factor << "\n";
        return 0;
    }

    int Arrive(int seconds) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        double nextShot = kDriveShotSeconds;
        int shots = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (!m_run.Running()) return Fail(kBadCommand, "the navigator ended during the drive");
            int32_t lat = 0, lon = 0;
            double course = 0;
            // A route too short for a track leaves no current fix: the last known position stands.
            const bool fixed = GPSData::Instance().GetPositionOrLast(&lon, &lat, &course, 1) != 0;
            const double miles = fixed ? GeoDistance(lon, lat, m_destLon, m_destLat, kGeoUnitMiles) : 1e9;
            const double driven =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * m_factor;
            if (miles < kArrivedMiles) {
                m_log << "arrived after " << driven << " s of drive\n";
                Shot("arrived");
                return 0;
            }
            if (!m_tickTimes.empty()) TimeDrivingTick();
            if (driven >= nextShot) {
                nextShot += kDriveShotSeconds;
                Shot("drive-" + std::to_string(++shots), false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kDriveLookMs));
        }
        return Fail(kTimedOut, "the destination was not reached in " + std::to_string(seconds) + " s");
    }

    // The tick the driving screen runs on each guidance event, and the repaint after it, timed once.
    void TimeDrivingTick() {
        double ms = -1;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            NavDlg* dlg = NavDlg::Peek();
            if (dlg == nullptr) return true;
            const auto start = std::chrono::steady_clock::now();
            dlg->OnTick();
            root->UpdateScreen();
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return true;
        });
        if (ms < 0) return;
        std::ofstream(m_tickTimes, std::ios::app) << ms << "\n";
    }

    testsupport::ProgramRun& m_run;
    std::string m_out;
    std::string m_tickTimes;
    std::ofstream m_log;
    int m_line = 0;
    std::string m_text;
    int m_shots = 0;
    testsupport::StandingFix m_fix;
    bool m_driving = false;
    double m_factor = 1.0;
    int32_t m_destLat = 0, m_destLon = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::string device, script, out, tickTimes;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--tick-times" && i + 1 < argc)
            tickTimes = argv[++i];
        else if (arg == "--window")
            window = true;
        else if (device.empty())
            device = arg;
        else if (script.empty())
            script = arg;
        else {
            device.clear();
            break;
        }
    }
    if (device.empty() || script.empty() || out.empty()) {
        std::fprintf(
            stderr,
            "usage: uisession <device root> <script> --out <folder> [--window] [--tick-times <file>]\n");
        return kBadCommand;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "uisession: cannot make the out folder %s\n", out.c_str());
        return kStartFailed;
    }
    if (!std::filesystem::is_directory(device + "/trovela")) {
        std::fprintf(stderr, "uisession: %s holds no installed device (trovela/)\n", device.c_str());
        return kStartFailed;
    }
    const char* folder = std::getenv("TROVELA_PROGRAM_FOLDER");
    testsupport::ProgramRun run(folder != nullptr && *folder ? folder : TROVELA_PROGRAM_FOLDER, device);
    // As the navigator's own start registers its screens and services.
    RegisterDrivingScreen();
    RegisterAppWidgets();
    RegisterLiveMessaging();
    run.Prepare(!window, false, true);
    // The first start done, and no start menu over the driving screen.
    run.WriteUserSettings(std::string(testsupport::ProgramRun::kFirstStartDone) + "\"HomeScreen2\"=\"\"\n");
    SetUIHandlerBinder(&BindUIHandlers);
    RegisterListDataSources(GetDataSourceMgr());
    RegisterDestinationScreens();
    RegisterPoiScreens();
    // The POI import wizard: place files waiting in the save folders are imported at the start.
    RegisterPoiManageScreens();
    run.Start();
    int status = 0;
    {
        Session session(run, out, tickTimes);
        if (!run.WaitFor([](AppContainerRoot* root) { return root->GetTopDialog(true) != nullptr; })) {
            std::fprintf(stderr, "uisession: the navigator did not start (status %d)\n", run.Result());
            status = kStartFailed;
        } else {
            status = session.Run(script);
        }
    }
    const int32_t result = run.Close();
    SetUIHandlerBinder(nullptr);
    std::printf("%s\n", out.c_str());
    if (status != 0) return status;
    return result == 0 ? 0 : kStartFailed;
}
