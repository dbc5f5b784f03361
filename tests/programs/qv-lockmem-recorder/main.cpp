// Stands in for qv-lockmem in tests that must not lock large files: it
// appends its arguments as one line to "<file>.calls", reports the chunk as
// locked (status 4) without locking anything, and reports it released
// (status 7) once the record's active byte is cleared.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string file, index;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
        if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc) file = argv[i + 1];
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) index = argv[i + 1];
    }
    if (file.empty() || index.empty()) return 2;
    line += '\n';
    int calls = ::open((file + ".calls").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (calls < 0 || ::write(calls, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
    ::close(calls);

    int fd = ::open((file + ".lck").c_str(), O_RDWR);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return 3;
    const size_t at = static_cast<size_t>(std::atoll(index.c_str())) * 12;
    if (at + 12 > static_cast<size_t>(st.st_size)) return 3;
    char* base = static_cast<char*>(::mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (base == MAP_FAILED) return 3;
    int* status = reinterpret_cast<int*>(base + at + 4);
    volatile unsigned char* active = reinterpret_cast<unsigned char*>(base + at);

    __atomic_store_n(status, 4, __ATOMIC_RELEASE);
    for (int waited = 0; *active != 0 && waited < 60000; waited += 20) {
        struct timespec ts = {0, 20 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    __atomic_store_n(status, 7, __ATOMIC_RELEASE);
    return 0;
}
