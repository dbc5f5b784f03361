// Support shared by the fuzz targets: one scratch server tree per process
// (bin, config, data, logs, sessions and cgi folders in a temporary folder,
// with the working directory in bin/ so that the fixed "../" paths work),
// whole-file writes, and the splitting of one input into several files.
// The tree is removed when the process ends.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvfuzz {

// The first task of the trees' day file, and a configuration that puts the
// task files and the control file into the tree's data/ folder.
const unsigned long long kFirstTask = 176543210001ULL;  // 2025-12-11
const char kConfig[] =
    "Options\n"
    "InterFileBasePath ../data\n"
    "VornixControlFile ../data/vornix.control\n"
    "end\n";

class FuzzTree {
public:
    // The tree of this process, made on first use.
    static FuzzTree& get() {
        static FuzzTree tree;
        return tree;
    }

    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }

    // Writes a whole file (relative to the root); aborts when it cannot, as
    // a fuzz run on a broken tree tells nothing.
    void write(const std::string& rel, const std::string& content) const {
        const std::string full = path(rel);
        FILE* f = fopen(full.c_str(), "wb");
        if (f == nullptr) fail("cannot write", full);
        const bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
        if (fclose(f) != 0 || !ok) fail("cannot write", full);
    }

    std::string read(const std::string& rel) const {
        std::string text;
        FILE* f = fopen(path(rel).c_str(), "rb");
        if (f == nullptr) return text;
        char buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
        fclose(f);
        return text;
    }

    void mkdirs(const std::string& rel) const { ::mkdir(path(rel).c_str(), 0777); }

    void remove(const std::string& rel) const { ::unlink(path(rel).c_str()); }

    [[noreturn]] static void fail(const char* what, const std::string& detail) {
        fprintf(stderr, "fuzz tree: %s %s\n", what, detail.c_str());
        abort();
    }

private:
    FuzzTree() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvfuzz.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) fail("cannot make", pattern);
        root_ = buf.data();
        for (const char* sub : {"bin", "config", "data", "logs", "sessions", "cgi"}) mkdirs(sub);
        if (chdir(path("bin").c_str()) != 0) fail("cannot enter", path("bin"));
    }

    ~FuzzTree() {
        if (chdir("/") != 0) return;
        nftw(root_.c_str(), &FuzzTree::removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        ::remove(path);
        return 0;
    }

    std::string root_;
};

// The input cut at every occurrence of the separator, into at most `parts`
// pieces (the last piece keeps any further separators).
inline std::vector<std::string> splitInput(const uint8_t* data, size_t size, const std::string& separator,
                                           size_t parts) {
    std::vector<std::string> pieces;
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (pieces.size() + 1 < parts) {
        const size_t at = all.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(all.substr(start));
    return pieces;
}

// Sends standard output to /dev/null while it lives: the code under test
// prints its answers there.
class QuietStdout {
public:
    QuietStdout() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) FuzzTree::fail("cannot redirect", "stdout");
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

}  // namespace qvfuzz
