/*
 * Expands a template in one pass from left to right, copying plain text and replacing
 * placeholders. "##" and "%s" share one cursor that only moves forward through the argument list,
 * while numbered placeholders search the list from its start and leave that cursor alone. Output
 * goes through a bounded writer that drops what does not fit and adds the terminator at the end.
 */
#include "language/ArgumentSubstitution.h"

namespace {

constexpr char16_t kSeparator = u'|';
constexpr char16_t kPercent = u'%';
constexpr char16_t kHash = u'#';

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

class Output {
public:
    // One place is held back for the terminator, so a count of 1 gives an empty string. A null
    // buffer or a count below 1 leaves no room, and the length stays 0.
    Output(char16_t* out, int32_t count)
        : m_out(out != nullptr && count > 0 ? out : nullptr), m_room(m_out ? count - 1 : 0) {}
    void Put(char16_t c) {
        if (m_length < m_room) m_out[m_length++] = c;
    }
    int32_t Finish() {
        if (m_out != nullptr) m_out[m_length] = 0;
        return m_length;
    }

private:
    char16_t* m_out;
    int32_t m_room;
    int32_t m_length = 0;
};

// The field'th field of the list (from 1), or nothing.
void CopyField(const char16_t* args, int field, Output& out) {
    if (field < 1) return;
    const char16_t* p = args;
    // For field 2 of "5|Main|" one round skips "5|" and the copy below yields "Main"; field 3
    // reaches the end and yields nothing.
    for (int i = 1; i < field && *p != 0; ++i) {
        while (*p != 0 && *p != kSeparator)
            ++p;
        if (*p == kSeparator) ++p;
    }
    if (*p == 0) return;
    for (; *p != 0 && *p != kSeparator; ++p)
        out.Put(*p);
}

} // namespace

int32_t SubstituteArgs(char16_t* out, int32_t count, const char16_t* templateText, const char16_t* args) {
    Output result(out, count);
    if (templateText == nullptr) return result.Finish();
    if (args == nullptr) args = u"";
    const char16_t* cursor = args;
    for (const char16_t* t = templateText; *t != 0; ++t) {
        // The text between placeholders in one tight loop.
        for (; *t != 0 && *t != kHash && *t != kPercent; ++t)
            result.Put(*t);
        // Without this exit the outer ++t would step past the terminator.
        if (*t == 0) break;
        if (t[0] == kHash && t[1] == kHash) {
            for (; *cursor != 0 && IsNumberChar(cursor[0], cursor[1]); ++cursor)
                result.Put(*cursor);
            // Steps over the one character that ended the number, but never past the end of the
            // list.
            if (*cursor != 0) ++cursor;
            ++t;
        } else if (t[0] == kPercent && t[1] == u's') {
            for (; *cursor != 0 && *cursor != kSeparator; ++cursor)
                result.Put(*cursor);
            if (*cursor == kSeparator) ++cursor;
            ++t;
        } else if (t[0] == kPercent && IsDigit(t[1])) {
            CopyField(args, t[1] - u'0', result);
            ++t;
        } else {
            result.Put(*t);
        }
    }
    return result.Finish();
}

CWideString FormatWithArgs(CWideString templateText, CWideString args) {
    char16_t text[kFormattedArgsChars + 1];
    SubstituteArgs(text, kFormattedArgsChars + 1, templateText.GetBuffer(), args.GetBuffer());
    // Both buffers are read by the call above, so the strings are let go only after it.
    templateText.Release();
    args.Release();
    CWideString result;
    result.Assign(text);
    return result;
}

void WrapTranslationKey(CWideString& text) {
    text.Insert(0, u"<<");
    text.Append(u">>");
}
