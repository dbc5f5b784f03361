// The platform layer's process-wide settings and its child-side descriptor
// copy: each goes through the table of C library calls, reports a failure of
// its call, and the copy for a child takes up an interrupted call again. The
// locale switch reaches the locale only through the layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "locale_switch.h"
#include "posix_calls.h"
#include "posix_io.h"

namespace ki = kelvrida_internal;

namespace {

// What the stand-ins below do: let the first `skip` calls through, fail the
// next `failures` calls with `error`, then hand every call on to the C
// library. Every call is counted.
struct StandIn {
    int skip = 0;
    int failures = 0;
    int error = 0;
    int calls = 0;
    std::vector<std::string> localeNames;  // the names setlocale was asked to select
};

StandIn& standIn() {
    static StandIn s;
    return s;
}

bool failsNow() {
    StandIn& s = standIn();
    const int call = s.calls++;
    if (call < s.skip || call >= s.skip + s.failures) return false;
    errno = s.error;
    return true;
}

const ki::PosixCalls& sys() { return ki::systemPosixCalls(); }

int sigactionStandIn(int number, const struct sigaction* action, struct sigaction* previous) {
    return failsNow() ? -1 : sys().sigaction(number, action, previous);
}
int getrlimitStandIn(int resource, struct rlimit* limit) { return failsNow() ? -1 : sys().getrlimit(resource, limit); }
int setrlimitStandIn(int resource, const struct rlimit* limit) {
    return failsNow() ? -1 : sys().setrlimit(resource, limit);
}
char* setlocaleStandIn(int category, const char* name) {
    if (name != nullptr) standIn().localeNames.push_back(name);
    return failsNow() ? nullptr : sys().setlocale(category, name);
}
int dup2StandIn(int fd, int target) { return failsNow() ? -1 : sys().dup2(fd, target); }

// The signal's disposition is SIG_IGN.
bool ignored(int number) {
    struct sigaction now = {};
    return ::sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Puts a signal's disposition back when it goes.
class SignalGuard {
public:
    explicit SignalGuard(int number) : number_(number) { ::sigaction(number, nullptr, &saved_); }
    ~SignalGuard() { ::sigaction(number_, &saved_, nullptr); }

private:
    int number_;
    struct sigaction saved_ = {};
};

// A descriptor above the standard streams that `target` can be made a copy of.
struct DescriptorPair {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int target = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ~DescriptorPair() {
        ::close(fd);
        ::close(target);
    }
};

struct Case {
    const char* what;
    void (*install)(ki::PosixCalls&);
    int failures;  // calls that fail before one goes through
    int error;     // 0: the call sets none of its own (setlocale)
    bool succeeds;
    // Runs the helper; checks what it left behind once it answered.
    std::function<bool()> run;
    std::function<void(bool succeeded)> check;
};

}  // namespace

TEST(ProcessSettings, EachHelperReportsItsCallsFailureAndChangesNothingThen) {
    SignalGuard hangUp(SIGHUP);
    SignalGuard fileSize(SIGXFSZ);
    struct rlimit before = {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_MEMLOCK, &before));
    struct rlimit lower = before;
    if (lower.rlim_cur == RLIM_INFINITY || lower.rlim_cur > 4096) lower.rlim_cur = 4096;
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    const auto useSigaction = [](ki::PosixCalls& t) { t.sigaction = sigactionStandIn; };
    const auto useGetrlimit = [](ki::PosixCalls& t) { t.getrlimit = getrlimitStandIn; };
    const auto useSetrlimit = [](ki::PosixCalls& t) { t.setrlimit = setrlimitStandIn; };
    const auto useSetlocale = [](ki::PosixCalls& t) { t.setlocale = setlocaleStandIn; };
    const auto useDup2 = [](ki::PosixCalls& t) { t.dup2 = dup2StandIn; };
    const auto hangUpIgnored = [](bool succeeded) { EXPECT_EQ(succeeded, ignored(SIGHUP)); };
    const auto fileSizeIgnored = [](bool succeeded) { EXPECT_EQ(succeeded, ignored(SIGXFSZ)); };
    struct rlimit readBack = {};
    const auto limitIs = [&](const struct rlimit& want) {
        return [&want](bool) {
            struct rlimit now = {};
            ASSERT_EQ(0, ::getrlimit(RLIMIT_MEMLOCK, &now));
            EXPECT_EQ(want.rlim_cur, now.rlim_cur);
        };
    };
    DescriptorPair pair;
    ASSERT_GE(pair.target, 10);

    const Case cases[] = {
        {"SIGHUP ignored", useSigaction, 0, 0, true, [] { return ki::ignoreHangUpSignal(); }, hangUpIgnored},
        {"SIGHUP refused", useSigaction, 1, EINVAL, false, [] { return ki::ignoreHangUpSignal(); }, hangUpIgnored},
        {"SIGXFSZ refused", useSigaction, 1, EINVAL, false, [] { return ki::ignoreFileSizeSignal(); }, fileSizeIgnored},
        {"limit read", useGetrlimit, 0, 0, true, [&] { return ki::readMemoryLockLimit(readBack); },
         [&](bool) { EXPECT_EQ(before.rlim_max, readBack.rlim_max); }},
        {"limit unreadable", useGetrlimit, 1, EFAULT, false, [&] { return ki::readMemoryLockLimit(readBack); },
         nullptr},
        {"limit set", useSetrlimit, 0, 0, true, [&] { return ki::setMemoryLockLimit(lower); }, limitIs(lower)},
        {"limit refused", useSetrlimit, 1, EPERM, false, [&] { return ki::setMemoryLockLimit(before); },
         limitIs(lower)},
        {"locale unknown", useSetlocale, 1, 0, false, [] { return ki::selectProcessLocale("C"); },
         [&](bool) { EXPECT_EQ(localeBefore, std::setlocale(LC_ALL, nullptr)); }},
        {"locale name unreadable", useSetlocale, 1, 0, false, [] { return ki::processLocaleName() != nullptr; },
         nullptr},
        {"copy interrupted twice, then made", useDup2, 2, EINTR, true,
         [&] { return ki::duplicateDescriptorInChild(pair.fd, pair.target); },
         [&](bool) { EXPECT_EQ(3, standIn().calls); }},
        {"copy refused", useDup2, 1, EBADF, false, [&] { return ki::duplicateDescriptorInChild(pair.fd, pair.target); },
         [&](bool) { EXPECT_EQ(1, standIn().calls); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        ki::ScopedPosixCalls table;
        c.install(table.calls());
        standIn() = StandIn();
        standIn().failures = c.failures;
        standIn().error = c.error;
        errno = 0;
        const bool answer = c.run();
        const int error = errno;
        EXPECT_EQ(c.succeeds, answer);
        if (!c.succeeds && c.error != 0) {
            EXPECT_EQ(c.error, error);
        }
        if (c.check) c.check(answer);
    }
    ::setrlimit(RLIMIT_MEMLOCK, &before);
    std::setlocale(LC_ALL, localeBefore.c_str());
}

// The switch asks for "English" first and takes "C" where the system has no
// such locale; a locale whose name cannot be read is left alone.
TEST(ProcessSettings, LocaleSwitchGoesThroughTheLayer) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ki::ScopedPosixCalls table;
    table.calls().setlocale = setlocaleStandIn;

    standIn() = StandIn();
    standIn().skip = 1;  // the query answers; "English" is refused
    standIn().failures = 1;
    void* saved = ki::setStandardLocale();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ((std::vector<std::string>{"English", "C"}), standIn().localeNames);
    ki::restoreClientLocale(saved);
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));

    standIn() = StandIn();
    standIn().failures = 1;  // the query itself fails
    EXPECT_EQ(nullptr, ki::setStandardLocale());
    EXPECT_TRUE(standIn().localeNames.empty());
}
