// `stylesheet build <text> <out.stb>` compiles a style sheet's text (StyleSheetText.h) into a sheet,
// written beside its target under a temporary name and renamed into place; `stylesheet dump
// <file.stb>` prints a sheet as its canonical text.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "StyleSheetText.h"
#include "tools/packwriter/PackWriter.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s build <text> <out.stb>\n       %s dump <file.stb>\n", program, program);
    return 2;
}

bool ReadFile(const char* path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The sheet replaces the target whole; the target's folder is made when missing.
bool WriteSheet(const std::string& path, const std::string& bytes) {
    const std::filesystem::path target(path);
    std::error_code ignored;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
    return packwriter::WriteReplacing(path, bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
        std::string text, sheet, error;
        if (!ReadFile(argv[2], &text)) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
            return 1;
        }
        if (!stylesheet::Compile(text, &sheet, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!WriteSheet(argv[3], sheet)) {
            std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
        std::string sheet, text, error;
        if (!ReadFile(argv[2], &sheet)) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
            return 1;
        }
        if (!stylesheet::Dump(sheet, &text, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    return Usage(argv[0]);
}
