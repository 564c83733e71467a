#include "qorapp/qorlivemain/amicor/AmicorSavedMessage.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/WideLiteral.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/QorWidget.h"

namespace {

constexpr uint32_t kGrowBy = 8;
constexpr char16_t kPlaceholderPrefix[] = u"DEFAULT";
constexpr uint32_t kPlaceholderPrefixChars = sizeof kPlaceholderPrefix / sizeof kPlaceholderPrefix[0] - 1;
constexpr const char16_t* kResponseKeys[kAmicorResponses] = {u"amicor_rsp_yes", u"amicor_rsp_no",
                                                             u"amicor_rsp_maybe", u"amicor_rsp_later"};
constexpr char16_t kPreviewSeparator[] = u", ";
constexpr char16_t kResponseSeparator[] = u"\t";

bool IsPlaceholderText(const CWideString* text) {
    if (text == nullptr || text->GetLength() <= kPlaceholderPrefixChars) return false;
    const char16_t* t = text->GetBuffer();
    for (uint32_t i = 0; i < kPlaceholderPrefixChars; ++i)
        if (t[i] != kPlaceholderPrefix[i]) return false;
    const char16_t last = t[text->GetLength() - 1];
    return last >= u'0' && last <= u'9';
}

// The key's text of the declarations' "text" section with its marked pieces translated. A process
// that never brought the language up (the tools) is shown the declarations' own text.
CWideString TranslatedText(const CWideString& key) {
    CWideString text = GetGuiDataString(wideliteral::Wide(u"text"), key);
    Language* language = LanguageModule::Instance().IsInitialised() ? GetLanguage() : nullptr;
    return language != nullptr ? language->TranslateMarkedText(text) : text;
}

} // namespace

AmicorSavedMessage::AmicorSavedMessage() : m_texts(kGrowBy) {
    for (uint32_t i = 0; i < kAmicorSavedMessageTexts; ++i) {
        CWideString* text = HeapNew<CWideString>();
        if (text != nullptr && m_texts.Append(text) == CPtrArray::kFailed) HeapDelete(text);
    }
}

AmicorSavedMessage::AmicorSavedMessage(const AmicorSavedMessage& other) : m_texts(kGrowBy) {
    Assign(other);
}

AmicorSavedMessage& AmicorSavedMessage::operator=(const AmicorSavedMessage& other) {
    Assign(other);
    return *this;
}

void AmicorSavedMessage::Assign(const AmicorSavedMessage& other) {
    if (&other == this) return;
    m_texts.Clear();
    for (uint32_t i = 0; i < other.m_texts.Count(); ++i) {
        const CWideString* source = other.m_texts.GetAt(i);
        CWideString* copy = source ? HeapNew<CWideString>(*source) : HeapNew<CWideString>();
        if (copy != nullptr && m_texts.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
    }
}

const CWideString* AmicorSavedMessage::TextAt(uint32_t index) const {
    return index < m_texts.Count() ? m_texts.GetAt(index) : nullptr;
}

void AmicorSavedMessage::SetText(uint32_t index, const CWideString& text) {
    if (CWideString* slot = index < m_texts.Count() ? m_texts.GetAt(index) : nullptr) *slot = text;
}

void AmicorSavedMessage::SetStoredResponse(uint32_t index, const CWideString& text) {
    if (index < kAmicorResponses) SetText(index + 1, text);
}

bool AmicorSavedMessage::IsEmpty() const {
    const CWideString* message = TextAt(0);
    return message == nullptr || message->IsEmpty();
}

bool AmicorSavedMessage::IsDefault() const {
    return IsPlaceholderText(TextAt(0)) && IsPlaceholderText(TextAt(1));
}

CWideString AmicorSavedMessage::GetText() const {
    const CWideString* message = TextAt(0);
    if (message == nullptr) return CWideString();
    if (!IsDefault()) return *message;
    CWideString key;
    key.Assign(u"amicor_msg");
    key.Append(message->GetBuffer() + message->GetLength() - 1, 1);
    return TranslatedText(key);
}

CWideString AmicorSavedMessage::GetResponseText(uint32_t index) const {
    if (!IsDefault()) return GetStoredResponse(index);
    if (index >= kAmicorResponses) return CWideString();
    return TranslatedText(wideliteral::Wide(kResponseKeys[index]));
}

CWideString AmicorSavedMessage::GetStoredResponse(uint32_t index) const {
    const CWideString* text = index < kAmicorResponses ? TextAt(index + 1) : nullptr;
    return text ? *text : CWideString();
}

CWideString AmicorSavedMessage::GetResponsesPreview() const {
    CWideString preview;
    for (uint32_t i = 0; i < kAmicorResponses; ++i) {
        const CWideString response = GetResponseText(i);
        if (response.IsEmpty()) continue;
        if (!preview.IsEmpty()) preview.Append(kPreviewSeparator);
        preview.Append(response);
    }
    return preview;
}

void AmicorSavedMessage::GetSaveTexts(CWideString& text, CWideString& responses) const {
    const CWideString* message = TextAt(0);
    text = message ? *message : CWideString();
    if (IsDefault()) {
        responses = GetStoredResponse(0);
        return;
    }
    responses = CWideString();
    for (uint32_t i = 0; i < kAmicorResponses; ++i) {
        if (!responses.IsEmpty()) responses.Append(kResponseSeparator);
        responses.Append(GetStoredResponse(i));
    }
}
