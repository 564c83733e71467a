// Every text the screens show is a translation key: each shipped language must have a text for it, or
// the screen falls back to the English key in the middle of a German or French page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(TROVELA_SOURCE_DIR) / "content";

// The languages with their own tables and the prefix of their text lines.
struct Shipped {
    const char* file;
    const char* prefix;
};
constexpr Shipped kTranslated[] = {{"de.txt", "Ger="}, {"fr.txt", "Fre="}};
constexpr Shipped kEnglish[] = {{"en-us.txt", "US="}, {"en-gb.txt", "UK="}};

// The widget keys whose values are shown texts; other keys name handlers, images and styles.
const std::set<std::string> kTextKeys = {"text", "alttext", "title"};
// The sections of the texts the program sets by name.
const std::set<std::string> kGuiDataTextSections = {"text", "Menu_Page_Titles"};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

bool HasLetter(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

// Keys that are not their own text name their sense in brackets right after a word: "Far(distance)".
bool IsMarkedKey(const std::string& key) {
    static const std::regex marked(R"(\w\([^)]*\)$)");
    return std::regex_search(key, marked);
}

// Every shown text of content/ui with the pages it is on.
std::map<std::string, std::set<std::string>> ContentKeys() {
    static const std::regex section(R"(^\[(.*)\]\s*$)");
    static const std::regex entry(R"re(^"([^"]*)"="(.*)"\s*$)re");
    static const std::regex row(R"(^(.*);-?\d+$)");
    std::map<std::string, std::set<std::string>> keys;
    for (const fs::directory_entry& file : fs::directory_iterator(kContent / "ui")) {
        const std::string page = file.path().stem().string();
        // The keyboard's keys are characters, not texts.
        if (file.path().extension() != ".cfg" || page == "keyboard") continue;
        std::ifstream in(file.path());
        std::string line, current;
        while (std::getline(in, line)) {
            line = TrimRight(line);
            std::smatch m;
            if (std::regex_match(line, m, section)) {
                current = m[1];
                continue;
            }
            if (!std::regex_match(line, m, entry)) continue;
            std::string text;
            std::smatch r;
            const std::string value = m[2];
            if (page == "ui_ds" && std::regex_match(value, r, row))
                text = r[1];
            else if (page == "guidata" && kGuiDataTextSections.count(current) != 0)
                text = value;
            else if (page != "ui_ds" && page != "guidata" && kTextKeys.count(m[1]) != 0)
                text = value;
            if (HasLetter(text)) keys[text].insert(page);
        }
    }
    return keys;
}

// The keys a table has a text for, compared as the language object does: ignoring case, without
// trailing spaces.
std::set<std::string> TableKeys(const Shipped& language) {
    std::ifstream in(kContent / "language" / language.file);
    std::set<std::string> keys;
    std::string line, key;
    while (std::getline(in, line)) {
        if (line.rfind("Key=", 0) == 0)
            key = Lower(TrimRight(line.substr(4)));
        else if (!key.empty() && line.rfind(language.prefix, 0) == 0)
            keys.insert(key);
    }
    return keys;
}

std::string Missing(const std::map<std::string, std::set<std::string>>& content, const Shipped& language,
                    bool markedOnly, size_t& count) {
    const std::set<std::string> table = TableKeys(language);
    std::ostringstream out;
    count = 0;
    for (const auto& [key, pages] : content) {
        if (markedOnly && !IsMarkedKey(key)) continue;
        if (table.count(Lower(key)) != 0) continue;
        ++count;
        out << "  \"" << key << "\" (" << *pages.begin() << (pages.size() > 1 ? ", ..." : "") << ")\n";
    }
    return out.str();
}

TEST(ContentTexts, EveryScreenTextHasAGermanAndAFrenchText) {
    const auto content = ContentKeys();
    ASSERT_GT(content.size(), 100u) << "content/ui was not read from " << kContent;
    for (const Shipped& language : kTranslated) {
        size_t count = 0;
        const std::string missing = Missing(content, language, false, count);
        EXPECT_EQ(count, 0u) << language.file << " has no text for " << count << " keys:\n" << missing;
    }
}

// A key that is not its own text would show its bracket to an English driver.
TEST(ContentTexts, EveryMarkedKeyHasItsEnglishTexts) {
    const auto content = ContentKeys();
    for (const Shipped& language : kEnglish) {
        size_t count = 0;
        const std::string missing = Missing(content, language, true, count);
        EXPECT_EQ(count, 0u) << language.file << " has no text for:\n" << missing;
    }
}

// The keys and texts of a table, as the reader pairs them.
std::map<std::string, std::string> TableTexts(const Shipped& language) {
    std::ifstream in(kContent / "language" / language.file);
    std::map<std::string, std::string> texts;
    std::string line, key;
    while (std::getline(in, line)) {
        if (line.rfind("Key=", 0) == 0)
            key = TrimRight(line.substr(4));
        else if (!key.empty() && line.rfind(language.prefix, 0) == 0)
            texts[key] = TrimRight(line.substr(std::strlen(language.prefix)));
    }
    return texts;
}

// A key in angle brackets ("<City Center>") stands for a row the program adds: without a text in a
// language the driver reads the brackets. No text shows a bracket or a marker itself.
TEST(ContentTexts, BracketedKeysHaveATextInEveryLanguageAndNoTextShowsABracket) {
    std::vector<Shipped> all(std::begin(kEnglish), std::end(kEnglish));
    all.insert(all.end(), std::begin(kTranslated), std::end(kTranslated));
    std::set<std::string> bracketed;
    for (const Shipped& language : all)
        for (const auto& [key, text] : TableTexts(language)) {
            if (key.find('<') != std::string::npos) bracketed.insert(key);
            EXPECT_EQ(text.find_first_of("<>"), std::string::npos) << language.file << ": " << key << "=" << text;
            EXPECT_FALSE(text.empty()) << language.file << ": " << key;
        }
    EXPECT_FALSE(bracketed.empty());
    for (const Shipped& language : all) {
        const std::map<std::string, std::string> texts = TableTexts(language);
        for (const std::string& key : bracketed)
            EXPECT_EQ(texts.count(key), 1u) << language.file << " has no text for " << key;
    }
}

// The name keys of the place categories (content/poi/categories.txt, fourth column): the POI pages
// show them, and a place without a name is shown by its category's.
std::map<std::string, std::set<std::string>> CategoryKeys() {
    std::ifstream in(kContent / "poi" / "categories.txt");
    std::map<std::string, std::set<std::string>> keys;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, '|');)
            columns.push_back(TrimRight(column.substr(std::min(column.find_first_not_of(' '), column.size()))));
        if (columns.size() > 3 && HasLetter(columns[3])) keys[columns[3]].insert("categories");
    }
    return keys;
}

// The English texts of the traffic events (content/tmc/events.txt, fourth column): the content tool
// writes each language's text of them into the event-text file.
std::map<std::string, std::set<std::string>> EventKeys() {
    std::ifstream in(kContent / "tmc" / "events.txt");
    std::map<std::string, std::set<std::string>> keys;
    std::string line;
    while (std::getline(in, line)) {
        line = TrimRight(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t text = line.rfind('\t');
        if (text != std::string::npos && HasLetter(line.substr(text + 1))) keys[line.substr(text + 1)].insert("events");
    }
    return keys;
}

// The keys the program's sources translate by name: a text in quotes, or a constant of the same file
// (or its header) given in quotes, as the first argument of a translation call.
std::map<std::string, std::set<std::string>> SourceKeys() {
    static const std::regex call(R"re(\b(?:Translate|TranslateToBuffer|TranslateString|TranslateToAnsi|Translated|TranslateWide|TranslateToString|TranslateToNarrow)\(\s*(?:(?:u8)?"([^"\\]*)"|(?:\w+::)*(k\w+)\b))re");
    static const std::regex constant(R"re(\b(k\w+)(?:\[\])?\s*=\s*(?:u8)?"([^"\\]*)")re");
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::map<std::string, std::set<std::string>> keys;
    for (auto it = fs::recursive_directory_iterator(fs::path(TROVELA_SOURCE_DIR) / "src");
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "tests") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".cpp") continue;
        const std::string text = read(it->path());
        if (text.find("Translate") == std::string::npos) continue;
        fs::path header = it->path();
        header.replace_extension(".h");
        const std::string declared = text + (fs::exists(header) ? read(header) : std::string());
        std::map<std::string, std::string> constants;
        for (std::sregex_iterator m(declared.begin(), declared.end(), constant), end; m != end; ++m)
            constants.emplace((*m)[1], (*m)[2]);
        const std::string file = it->path().filename().string();
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
            std::string key = (*m)[1];
            if (!(*m)[1].matched) {
                const auto named = constants.find((*m)[2]);
                if (named == constants.end()) continue;
                key = named->second;
            }
            if (HasLetter(key)) keys[key].insert(file);
        }
    }
    return keys;
}

// Texts the program shows that are not in content/ui: the place categories, the traffic events and
// the keys its sources translate. Without a table's text the German or French driver reads English.
TEST(ContentTexts, EveryCategoryEventAndKeyOfTheSourcesHasAGermanAndAFrenchText) {
    const auto categories = CategoryKeys();
    ASSERT_GT(categories.size(), 20u) << "content/poi/categories.txt was not read";
    const auto events = EventKeys();
    ASSERT_GT(events.size(), 10u) << "content/tmc/events.txt was not read";
    const auto sources = SourceKeys();
    ASSERT_GT(sources.size(), 20u) << "the sources were not read";
    for (const auto* keys : {&categories, &events, &sources})
        for (const Shipped& language : kTranslated) {
            size_t count = 0;
            const std::string missing = Missing(*keys, language, false, count);
            EXPECT_EQ(count, 0u) << language.file << " has no text for " << count << " keys:\n" << missing;
        }
}

TEST(ContentTexts, MarkedKeysAreTheOnesWithASenseInBrackets) {
    EXPECT_TRUE(IsMarkedKey("Far(distance)"));
    EXPECT_TRUE(IsMarkedKey("on(street)"));
    EXPECT_FALSE(IsMarkedKey("Avoid (Europe)"));
    EXPECT_FALSE(IsMarkedKey("(((o)))"));
    EXPECT_FALSE(IsMarkedKey("Far"));
}

} // namespace
