#include "language/SystemLanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemLanguage, TheMessagesLanguageMapsOntoTheTable) {
    struct Case {
        uint16_t messages;
        uint16_t formats;
        int32_t expected;
    };
    // Identifiers as Microsoft publishes them ([MS-LCID]): 0x0409 en-US, 0x0809 en-GB, 0x0407 de-DE...
    const Case cases[] = {
        {0x0409, 0x0407, 2}, // English (United States), German formats
        {0x0409, 0x0809, 1}, // ... British formats
        {0x0409, 0x0409, 0}, // ... American formats
        {0x0409, 0x040C, 0}, // ... French formats
        {0x1009, 0x0407, 2}, // English (Canada) asks the formats too
        {0x0809, 0x0407, 1}, // English (United Kingdom)
        {0x0C09, 0x0407, 6}, // English (Australia)
        {0x0407, 0x0409, 2}, // German
        {0x0807, 0x0409, 2}, // German (Switzerland)
        {0x040C, 0, 3},      // French
        {0x0401, 0, 18},     // Arabic
        {0x0404, 0, 25},     // Chinese (Taiwan)
        {0x0804, 0, 24},     // Chinese (PRC)
        {0x0C0A, 0, 4},      // Spanish (Spain)
        {0x080A, 0, 4},      // Spanish (Mexico)
        {0x200A, 0, 30},     // Spanish (Venezuela): sublanguage 8
        {0x400A, 0, 30},     // Spanish (Bolivia): sublanguage 16
        {0x440A, 0, 4},      // Spanish (El Salvador): sublanguage 17
        {0x041A, 0, 26},     // Croatian
        {0x081A, 0, 28},     // Serbian (Latin)
        {0x0C1A, 0, 28},     // Serbian (Cyrillic)
        {0x141A, 0, 26},     // Bosnian (Latin)
        {0x0416, 0, 11},     // Portuguese (Brazil)
        {0x0414, 0, 12},     // Norwegian
        {0x0424, 0, 20},     // Slovenian
        {0x041F, 0, 15},     // Turkish
        {0x0411, 0, 1},      // Japanese: not in the map
        {0x0000, 0, 1},      // neutral
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemLanguageFromIds(c.messages, c.formats), c.expected) << std::hex << c.messages;
}

} // namespace
