// The replay driver of the fuzz targets for builds without libFuzzer: a main
// that runs the target's LLVMFuzzerTestOneInput over every file of the
// folders (and over the files) named on its command line, in name order, so
// that the seed and regression inputs of tests/fuzz/corpus run in every
// normal and sanitizer build under ctest.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> inputsOf(const std::string& path) {
    std::vector<std::string> files;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return files;
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return files;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return files;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = path + "/" + name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(full);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // Every name is listed before the first run: a target may change the
    // working directory.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> found = inputsOf(argv[i]);
        if (found.empty()) {
            fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const std::string& name : found) {
            char* full = realpath(name.c_str(), nullptr);
            if (full == nullptr) {
                fprintf(stderr, "cannot resolve %s\n", name.c_str());
                return 1;
            }
            files.push_back(full);
            free(full);
        }
    }
    int replayed = 0;
    {
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
            if (bytes.empty() && !in) {
                fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    fprintf(stderr, "replayed %d inputs\n", replayed);
    return 0;
}
