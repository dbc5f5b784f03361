// Stands in for a mail program in tests: keeps its arguments, its standard
// input and, when its first argument names a readable file, that file's
// content, in the folder named by QV_MAIL_RECORD_DIR:
//   args   every argument (argv[0] included) followed by a NUL byte
//   stdin  the standard input as read (runs with at most one argument)
//   file   the content of the file named by argv[1], if it could be read
// Each run overwrites the previous record; "runs" gets one line per run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string readAll(FILE* in) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    return text;
}

bool writeFile(const std::string& path, const std::string& content, const char* mode) {
    FILE* out = fopen(path.c_str(), mode);
    if (!out) return false;
    const bool ok = fwrite(content.data(), 1, content.size(), out) == content.size();
    return fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = getenv("QV_MAIL_RECORD_DIR");
    if (!dir) return 2;
    const std::string base = dir;

    std::string args;
    for (int i = 0; i < argc; ++i) {
        args += argv[i];
        args += '\0';
    }
    std::string input;
    // Only the sendmail style (program and address) is fed a message on its
    // standard input; other runs leave it alone so they never wait on it.
    if (argc <= 2) input = readAll(stdin);
    bool ok = writeFile(base + "/args", args, "wb") && writeFile(base + "/stdin", input, "wb");
    if (argc > 1) {
        if (FILE* named = fopen(argv[1], "rb")) {
            ok = writeFile(base + "/file", readAll(named), "wb") && ok;
            fclose(named);
        }
    }
    ok = writeFile(base + "/runs", "run\n", "ab") && ok;
    return ok ? 0 : 1;
}
