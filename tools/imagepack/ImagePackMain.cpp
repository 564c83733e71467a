// `imagepack build <folder> <base>` packs the folder's PNG files into <base>.inx and <base>.dat;
// `imagepack list <base>` prints every record of a pack.
#include <cstdio>
#include <cstring>
#include <string>

#include "ImagePackBuild.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
        std::string error;
        if (imagepack::Build(argv[2], argv[3], &error)) return 0;
        std::fprintf(stderr, "imagepack: %s\n", error.c_str());
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) {
        if (imagepack::List(argv[2], stdout)) return 0;
        std::fprintf(stderr, "imagepack: %s.inx does not load\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "usage: imagepack build <folder> <base>\n       imagepack list <base>\n");
    return 2;
}
