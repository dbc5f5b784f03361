// Placeholder entry point; the command-line front end replaces it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", QV_VERSION_TEXT);
        return 0;
    }
    return 1;
}
