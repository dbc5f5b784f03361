// A stand-in for one search of the search engine, for tests and the demo: it
// takes an entry of the shared control file for a task, reports its status
// and percentage there, and obeys the command and priority words that
// qv-falnoquist writes into the entry.
//
//   qv-simsearch --control <file> --task <id> [--slot <block>:<entry>]
//                [--blocks <n>] [--steps <n>] [--step-ms <ms>] [--queued-ms <ms>]
//                [--results <name>] [--kill-status <status>] [--max-seconds <s>]
//
// The file is created (or grown) to <n> blocks (default 1) when it is
// smaller. Without --slot the first free entry of block 0 is taken. Each
// event is printed as one line on standard output: "queued", "running=<p>",
// "paused", "resumed", "nice=<n>", "killed", "complete".
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "vornix_control_layout.h"

using kelvrida_internal::vornix_control_layout;

namespace {

// Values of one run, with the defaults for options left out. An empty control and a zero taskID
// mean "not given", which parseArgs refuses; a block of -1 means no slot was asked for, so main
// looks for a free entry itself.
struct settings {
    std::string control;
    unsigned long long taskID = 0;
    long block = -1;
    long entry = -1;
    long blocks = 1;
    long steps = 10;
    long stepMs = 200;
    long queuedMs = 200;
    std::string results;
    long killStatus = 9;
    long maxSeconds = 120;
};

void usage() {
    std::fprintf(stderr,
                 "usage: qv-simsearch --control <file> --task <id> [--slot <block>:<entry>] [--blocks <n>]\n"
                 "       [--steps <n>] [--step-ms <ms>] [--queued-ms <ms>] [--results <name>]\n"
                 "       [--kill-status <status>] [--max-seconds <s>]\n");
}

// Accepts the text only if all of it is a number in range: "12x" fails because end stops at the x,
// and "" because end never moves. errno is cleared first since strtol sets it on overflow but does
// not reset it. On failure out keeps its old value.
bool parseLong(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end) return false;
    out = v;
    return true;
}

// Options come strictly in pairs, so a last option without a value fails, as does an unknown one.
// When an option is repeated, the later value wins.
bool parseArgs(int argc, char** argv, settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--control")
            s.control = v;
        else if (a == "--task")
            s.taskID = std::strtoull(v, nullptr, 10);
        else if (a == "--slot")
            ok = std::sscanf(v, "%ld:%ld", &s.block, &s.entry) == 2;
        else if (a == "--blocks")
            ok = parseLong(v, s.blocks) && s.blocks > 0;
        else if (a == "--steps")
            ok = parseLong(v, s.steps) && s.steps > 0;
        else if (a == "--step-ms")
            ok = parseLong(v, s.stepMs) && s.stepMs >= 0;
        else if (a == "--queued-ms")
            ok = parseLong(v, s.queuedMs) && s.queuedMs >= 0;
        else if (a == "--results")
            s.results = v;
        else if (a == "--kill-status")
            ok = parseLong(v, s.killStatus);
        else if (a == "--max-seconds")
            ok = parseLong(v, s.maxSeconds) && s.maxSeconds > 0;
        else
            ok = false;
        if (!ok) return false;
    }
    // Zero cannot serve as a task ID: main takes an entry with task ID 0 to be free.
    return !s.control.empty() && s.taskID != 0;
}

// fmt may use at most one %ld; texts without one ignore value. The flush lets a reader at the
// other end of a pipe see each event at once, since standard output is not line-buffered there.
void say(const char* fmt, long value = 0) {
    std::printf(fmt, value);
    std::printf("\n");
    std::fflush(stdout);
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int32_t field(const char* entry, std::size_t off) { return vornix_control_layout::readInt32(entry, off); }

}  // namespace

int main(int argc, char** argv) {
    settings s;
    if (!parseArgs(argc, argv, s)) {
        usage();
        return 2;
    }
    // There is no O_TRUNC, so entries already in the file survive.
    const int fd = ::open(s.control.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(s.control.c_str());
        return 1;
    }
    struct stat st;
    const off_t wanted = static_cast<off_t>(s.blocks * vornix_control_layout::blockSize);
    // Only grows the file, never shrinks it. The second fstat picks up the size after growth,
    // which is the length mapped below.
    if (::fstat(fd, &st) != 0 || (st.st_size < wanted && ::ftruncate(fd, wanted) != 0) || ::fstat(fd, &st) != 0) {
        std::perror(s.control.c_str());
        return 1;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // MAP_SHARED carries the stores to other processes that map the file, and theirs to this one.
    // The mapping outlives the descriptor, so that can be closed right away.
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED || vornix_control_layout::blocksInFile(size) == 0) {
        std::fprintf(stderr, "qv-simsearch: cannot map %s\n", s.control.c_str());
        return 1;
    }
    char* base = static_cast<char*>(mapped);

    // Take the entry: the one asked for, or the first free one of block 0.
    char* entry = nullptr;
    const std::size_t blocks = vornix_control_layout::blocksInFile(size);
    if (s.block >= 0) {
        if (static_cast<std::size_t>(s.block) >= blocks || s.entry < 0 ||
            static_cast<std::size_t>(s.entry) >= vornix_control_layout::entriesPerBlock) {
            std::fprintf(stderr, "qv-simsearch: no slot %ld:%ld\n", s.block, s.entry);
            return 1;
        }
        entry = vornix_control_layout::entryAt(vornix_control_layout::blockAt(base, s.block), s.entry);
    } else {
        char* block0 = vornix_control_layout::blockAt(base, 0);
        // The !entry test ends the scan at the first free entry; if none is found, entry stays
        // null and is reported below.
        for (std::size_t e = 0; e < vornix_control_layout::entriesPerBlock && !entry; ++e) {
            char* candidate = vornix_control_layout::entryAt(block0, e);
            if (vornix_control_layout::readTaskID(candidate) == 0) entry = candidate;
        }
        // The block look-up below needs a real index in place of -1.
        s.block = 0;
    }
    if (!entry) {
        std::fprintf(stderr, "qv-simsearch: no free entry\n");
        return 1;
    }
    char* block = vornix_control_layout::blockAt(base, s.block);
    // Wipes what an earlier task left, so that an old command or priority word is not obeyed by
    // this run.
    std::memset(entry, 0, vornix_control_layout::entrySize);
    vornix_control_layout::writeResultsName(entry, s.results);
    vornix_control_layout::writeTaskID(entry, s.taskID);
    vornix_control_layout::setBlockInUse(block, true);
    vornix_control_layout::storeInt32(entry, vornix_control_layout::statusOffset, 0);
    say("queued");
    // Commands are not read during this wait; a kill written meanwhile is obeyed on the first pass
    // of the loop, after the status has become 1.
    sleepMs(s.queuedMs);

    vornix_control_layout::storeInt32(entry, vornix_control_layout::statusOffset, 1);
    // The limit starts after the queued wait and includes paused time, so a run that is never
    // resumed still ends, with exit code 3.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.maxSeconds);
    // The starting point for comparison: only a later change prints a "nice" line.
    int32_t priority = field(entry, vornix_control_layout::priorityOffset);
    bool paused = false;
    long done = 0;
    while (done < s.steps) {
        if (std::chrono::steady_clock::now() > deadline) {
            say("timed out");
            return 3;
        }
        // Read once per pass, so the kill and pause tests judge the same value.
        const int32_t command = field(entry, vornix_control_layout::commandOffset);
        // Tested before pause, and on paused passes too, so a paused run can be killed.
        if (command == vornix_control_layout::commandKill) {
            vornix_control_layout::storeInt32(entry, vornix_control_layout::statusOffset, int32_t(s.killStatus));
            say("killed");
            return 0;
        }
        const int32_t nowPriority = field(entry, vornix_control_layout::priorityOffset);
        if (nowPriority != priority) {
            priority = nowPriority;
            // A higher priority means a lower nice value: 5 gives -5. The line prints the value
            // before clamping, so 30 prints nice=-30 while setpriority gets -20.
            long nice = -static_cast<long>(priority);
            say("nice=%ld", nice);
            // Linux allows -20 to 19; raising priority needs rights, so a
            // refusal is ignored.
            nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
            (void)::setpriority(PRIO_PROCESS, 0, static_cast<int>(nice));
        }
        // A paused pass leaves done alone but still sleeps, so the entry is polled once per step
        // time. Any word other than pause or kill lets the run go on.
        if (command == vornix_control_layout::commandPause) {
            if (!paused) say("paused");
            paused = true;
        } else {
            if (paused) say("resumed");
            paused = false;
            ++done;
            // Rounds down: 3 steps give 33 and 66. The last step reports nothing here, as 100 is
            // stored after the loop.
            const long percent = done * 100 / s.steps;
            if (done < s.steps) {
                vornix_control_layout::storeInt32(entry, vornix_control_layout::percentOffset, int32_t(percent));
                say("running=%ld", percent);
            }
        }
        sleepMs(s.stepMs);
    }
    // The percentage is stored before the status, so 100 is written by the time the entry is
    // marked 2.
    vornix_control_layout::storeInt32(entry, vornix_control_layout::percentOffset, 100);
    vornix_control_layout::storeInt32(entry, vornix_control_layout::statusOffset, 2);
    say("complete");
    ::munmap(mapped, size);
    return 0;
}
