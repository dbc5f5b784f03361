// Faults injected under the platform layer: one entry of its table of C
// library calls is swapped, for one scope, for a stand-in that counts its
// calls and fails the n-th one with a chosen errno, interrupts every other
// call with EINTR, or moves only part of each transfer. Shared by the core,
// configuration and common tests.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "posix_calls.h"

namespace posix_faults {

using kelvrida_internal::PosixCalls;
using kelvrida_internal::systemPosixCalls;

enum class Call {
    openat,
    read,
    pread,
    write,
    pwrite,
    close,
    fsync,
    ftruncate,
    fstat,
    fstatat,
    fchmod,
    fchown,
    renameat,
    linkat,
    unlinkat,
    mkdirat,
    count
};

inline const char* nameOf(Call call) {
    static const char* const kNames[] = {"openat",   "read",      "pread",    "write",   "pwrite", "close",
                                         "fsync",    "ftruncate", "fstat",    "fstatat", "fchmod", "fchown",
                                         "renameat", "linkat",    "unlinkat", "mkdirat"};
    return kNames[static_cast<int>(call)];
}

enum class Mode {
    countOnly,         // every call goes through; only counted
    failNth,           // the n-th call fails with `error`, doing nothing (close: after closing)
    interruptEvery,    // every other call fails with EINTR before it is made
    shortTransfers,    // every read or write moves at most half of what it was asked
    failNthAfterShort  // the calls before the n-th move half; the n-th fails
};

struct Fault {
    Call call = Call::write;
    int nth = 1;
    int error = EIO;
    Mode mode = Mode::failNth;
};

inline std::string describe(const Fault& f) {
    return std::string(nameOf(f.call)) + " #" + std::to_string(f.nth) + " " + std::strerror(f.error);
}

// The state the stand-ins read: one injection at a time.
struct State {
    Mode mode = Mode::countOnly;
    Call call = Call::count;  // count: every call
    int nth = 0;
    int error = 0;
    int seen[static_cast<int>(Call::count)] = {};
    int fired = 0;
};

inline State& state() {
    static State s;
    return s;
}

// True when this call of `call` is to fail (errno set).
inline bool failsNow(Call call) {
    State& s = state();
    const int seen = ++s.seen[static_cast<int>(call)];
    if (s.call != Call::count && s.call != call) return false;
    if ((s.mode == Mode::failNth || s.mode == Mode::failNthAfterShort) && seen == s.nth) {
        ++s.fired;
        errno = s.error;
        return true;
    }
    if (s.mode == Mode::interruptEvery && seen % 2 == 1) {
        ++s.fired;
        errno = EINTR;
        return true;
    }
    return false;
}

inline size_t transferLength(Call call, size_t length) {
    const State& s = state();
    const bool shortens = s.mode == Mode::shortTransfers || s.mode == Mode::failNthAfterShort;
    if (!shortens || (s.call != Call::count && s.call != call) || length < 2) return length;
    return length / 2;
}

namespace standins {
inline const PosixCalls& sys() { return systemPosixCalls(); }
inline int openat(int d, const char* p, int f, mode_t m) {
    return failsNow(Call::openat) ? -1 : sys().openat(d, p, f, m);
}
inline ssize_t read(int fd, void* b, size_t n) {
    return failsNow(Call::read) ? -1 : sys().read(fd, b, transferLength(Call::read, n));
}
inline ssize_t pread(int fd, void* b, size_t n, off_t o) {
    return failsNow(Call::pread) ? -1 : sys().pread(fd, b, transferLength(Call::pread, n), o);
}
inline ssize_t write(int fd, const void* b, size_t n) {
    return failsNow(Call::write) ? -1 : sys().write(fd, b, transferLength(Call::write, n));
}
inline ssize_t pwrite(int fd, const void* b, size_t n, off_t o) {
    return failsNow(Call::pwrite) ? -1 : sys().pwrite(fd, b, transferLength(Call::pwrite, n), o);
}
// Linux releases the descriptor whatever close answers.
inline int close(int fd) {
    const bool fails = failsNow(Call::close);
    const int saved = errno;
    const int rc = sys().close(fd);
    if (!fails) return rc;
    errno = saved;
    return -1;
}
inline int fsync(int fd) { return failsNow(Call::fsync) ? -1 : sys().fsync(fd); }
inline int ftruncate(int fd, off_t n) { return failsNow(Call::ftruncate) ? -1 : sys().ftruncate(fd, n); }
inline int fstat(int fd, struct stat* st) { return failsNow(Call::fstat) ? -1 : sys().fstat(fd, st); }
inline int fstatat(int d, const char* p, struct stat* st, int f) {
    return failsNow(Call::fstatat) ? -1 : sys().fstatat(d, p, st, f);
}
inline int fchmod(int fd, mode_t m) { return failsNow(Call::fchmod) ? -1 : sys().fchmod(fd, m); }
inline int fchown(int fd, uid_t u, gid_t g) { return failsNow(Call::fchown) ? -1 : sys().fchown(fd, u, g); }
inline int renameat(int a, const char* f, int b, const char* t) {
    return failsNow(Call::renameat) ? -1 : sys().renameat(a, f, b, t);
}
inline int linkat(int a, const char* f, int b, const char* t, int fl) {
    return failsNow(Call::linkat) ? -1 : sys().linkat(a, f, b, t, fl);
}
inline int unlinkat(int d, const char* p, int f) { return failsNow(Call::unlinkat) ? -1 : sys().unlinkat(d, p, f); }
inline int mkdirat(int d, const char* p, mode_t m) { return failsNow(Call::mkdirat) ? -1 : sys().mkdirat(d, p, m); }
}  // namespace standins

// While it lives, every counted entry of the table is a stand-in, working
// as `fault` says; the table and the counts are put back when it goes.
class Injected {
public:
    explicit Injected(const Fault& fault) : Injected(fault.mode, fault.call, fault.nth, fault.error) {}
    Injected(Mode mode, Call call = Call::count, int nth = 0, int error = 0) {
        state() = State();
        state().mode = mode;
        state().call = call;
        state().nth = nth;
        state().error = error;
        PosixCalls& t = guard_.calls();
        t.openat = standins::openat;
        t.read = standins::read;
        t.pread = standins::pread;
        t.write = standins::write;
        t.pwrite = standins::pwrite;
        t.close = standins::close;
        t.fsync = standins::fsync;
        t.ftruncate = standins::ftruncate;
        t.fstat = standins::fstat;
        t.fstatat = standins::fstatat;
        t.fchmod = standins::fchmod;
        t.fchown = standins::fchown;
        t.renameat = standins::renameat;
        t.linkat = standins::linkat;
        t.unlinkat = standins::unlinkat;
        t.mkdirat = standins::mkdirat;
    }
    ~Injected() { state() = State(); }
    Injected(const Injected&) = delete;
    Injected& operator=(const Injected&) = delete;

    int calls(Call call) const { return state().seen[static_cast<int>(call)]; }
    int fired() const { return state().fired; }

private:
    kelvrida_internal::ScopedPosixCalls guard_;
};

// Every (call, n) an operation makes, counted on one clean run: the steps
// at which a failure can be injected.
template <typename Operation>
std::vector<Fault> everyStepOf(Operation operation, int error) {
    std::vector<Fault> steps;
    int counts[static_cast<int>(Call::count)] = {};
    {
        const Injected counting(Mode::countOnly);
        operation();
        for (int c = 0; c < static_cast<int>(Call::count); ++c) counts[c] = counting.calls(static_cast<Call>(c));
    }
    for (int c = 0; c < static_cast<int>(Call::count); ++c) {
        for (int n = 1; n <= counts[c]; ++n) steps.push_back(Fault{static_cast<Call>(c), n, error, Mode::failNth});
    }
    return steps;
}

}  // namespace posix_faults
