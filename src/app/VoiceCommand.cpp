/*
 * Carries out one recognized phrase. VoiceCommand takes the result from the current recognizer,
 * finds the widget it names in the top dialog and acts on it by its kind, with helpers for list
 * boxes, spin boxes and keyboards. An opened drop-down or a spin box can fill a grammar of phrases
 * to listen for next. That grammar, or else the dialog's own texts, goes to the dialog that is on
 * top after the action.
 */
#include "app/VoiceCommand.h"

#include "dqorutil/WideLiteral.h"
#include "language/Translation.h"
#include "speech/Recognizer.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorListBox.h"
#include "widgets/QorSpinBox.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIKeywordTable.h"

namespace {

constexpr int32_t kKeyDownEvent = 29;
constexpr int32_t kCharEvent = 31;
constexpr int32_t kBackspaceKey = 8;

// The phrase of a key; without a translation the key stands for itself, as the keyboard's do.
CWideString Said(const char* key) {
    CWideString text = TranslateString(key, 0);
    if (text.IsEmpty()) text.AssignNarrow(key);
    return text;
}

// A grammar entry of a widget built here.
void AppendStringPair(VoiceCommandList& list, const CWideString& text, const CWideString& name) {
    VoiceCommandEntry entry;
    entry.text = text;
    entry.name = name;
    list.AppendCopy(&entry);
}

// Works in two rounds: a text other than the three phrases offers them as the next grammar, and a
// phrase then acts. After a phrase the grammar stays empty, so VoiceCommand returns to the
// dialog's own texts.
void SpinBoxCommand(QorSpinBox& spin, const CWideString& text, VoiceCommandList& grammar) {
    const CWideString end = Said("end"), up = Said("up"), down = Said("down");
    if (text.Equals(end)) return;
    if (text.Equals(up) || text.Equals(down)) {
        const int32_t at = spin.GetSelectedIndex();
        const int32_t next = at + (text.Equals(up) ? 1 : -1);
        // Within the rows: at either end the phrase changes nothing.
        if (next >= 0 && next < spin.GetRowCount()) spin.Step(next - at);
        return;
    }
    for (const CWideString* phrase : {&up, &down, &end})
        AppendStringPair(grammar, *phrase, spin.Name());
}

void KeyboardCommand(QorWidget& keyboard, const CWideString& text, GuiRoot& root) {
    if (text.Equals(Said("backspace"))) {
        root.PostAppEvent(kKeyDownEvent, kBackspaceKey);
        return;
    }
    if (text.Find(Said("Select").GetBuffer()) >= 0) {
        // Only the last character counts, so rows 1 to 9 can be named: "Select 3" gives n = 3 and
        // selects index 2. Without a digit n is 0 and nothing is clicked.
        const char16_t last = text.GetLength() > 0 ? text.GetBuffer()[text.GetLength() - 1] : 0;
        const int32_t n = last >= u'0' && last <= u'9' ? int32_t(last - u'0') : 0;
        QorWidget* keys = keyboard.FindChildByKind(WidgetKind::kListBox);
        if (n >= 1 && keys != nullptr && keys->DataSource() != nullptr && n <= keys->GetRowCount()) {
            keys->DataSource()->Select(n - 1);
            keys->Click();
        }
        return;
    }
    // Of any other text only the first character is typed.
    if (text.GetLength() > 0) root.PostAppEvent(kCharEvent, int32_t(text.GetBuffer()[0]));
}

void ListBoxCommand(QorWidget& list, const CWideString& text) {
    const int32_t n = list.GetRowCount();
    for (int32_t i = 0; i < n; ++i) {
        if (!list.GetRowText(i).Equals(text)) continue;
        list.SelectRowByText(text);
        // The selection goes by text, so the click is sent only if it landed on this row;
        // otherwise a different row would be clicked.
        if (list.GetSelectedIndex() == i) list.Click();
        return;
    }
}

} // namespace

void VoiceCommand() {
    Recognizer* recognizer = QorDlg::CurrentRecognizer();
    GuiRoot* root = GetGuiRoot();
    if (recognizer == nullptr || root == nullptr) return;
    RecognizerResult result;
    if (recognizer->GetResult(result) == 0) return;

    // Kept for the address comparison at the end, since the action may close this dialog.
    QorWidget* before = root->GetTopDialog(true);
    VoiceCommandList grammar;
    auto* top = dynamic_cast<QorDlg*>(before);
    // A result meant for another dialog touches no widget, but the top dialog still gets its
    // phrases below.
    if (top != nullptr && top->Name().Equals(result.screen)) {
        QorWidget* widget = top->FindChild(result.handler, true);
        switch (widget != nullptr ? widget->Kind() : 0) {
        case WidgetKind::kButton:
        case WidgetKind::kExecButton:
        case WidgetKind::kThumbnail:
            widget->Click();
            break;
        case WidgetKind::kDropDown:
            // A popup that is already open is left alone; either way its row texts become the next
            // grammar.
            if (auto* drop = static_cast<QorDropDown*>(widget); drop->Popup() == nullptr) drop->OpenPopup();
            if (QorWidget* popup = top->FindChild(UIKeyword(UIKw::kDropDownList), true)) {
                for (int32_t i = 0; i < popup->GetRowCount(); ++i)
                    AppendStringPair(grammar, popup->GetRowText(i), popup->Name());
            }
            break;
        case WidgetKind::kListBox:
            ListBoxCommand(*widget, result.text);
            break;
        case WidgetKind::kSpinBox:
            SpinBoxCommand(*static_cast<QorSpinBox*>(widget), result.text, grammar);
            break;
        case WidgetKind::kKeyboard:
            KeyboardCommand(*widget, result.text, *root);
            break;
        default:
            break;
        }
    }

    // What is on top now listens: a new dialog hands its own commands over as it is shown.
    auto* now = dynamic_cast<QorDlg*>(root->GetTopDialog(true));
    if (now == nullptr) return;
    if (grammar.Count() > 0) {
        now->HandOverVoiceCommands(grammar);
    } else if (now == before) {
        // The same dialog is still on top and is not shown anew, so its texts are collected here.
        now->CollectTexts(grammar);
        if (grammar.Count() > 0) now->HandOverVoiceCommands(grammar);
    }
}
