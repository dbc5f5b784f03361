// CPU accounting from times(2): clock ticks of this process and of the
// children it has waited for, and the elapsed clock.
#include "CProcessAccountant.h"

#include <sys/times.h>
#include <unistd.h>

namespace {

// Measures CPU and wall time as differences between two times(2) readings. startProcess stores the
// first reading in the one shared starting point, and processAccounting subtracts it from a fresh
// reading and converts the ticks to milliseconds. The start must be taken before figures are read,
// or they count from zero ticks.
struct AccountingStart {
    struct tms cpu;
    clock_t clock;
};

AccountingStart& startPoint() {
    static AccountingStart start = {};
    return start;
}

// Multiplies before dividing to keep fractions of a second: 7 ticks at 100 per second give 7000 /
// 100 = 70 ms.
long ticksToMilliseconds(long long ticks, long ticksPerSecond) {
    return static_cast<long>(ticks * 1000 / ticksPerSecond);
}

}  // namespace

void CProcessAccountant::startProcess() {
    AccountingStart& start = startPoint();
    start.clock = ::times(&start.cpu);
}

void CProcessAccountant::processAccounting(bool start, long* user, long* system, long* elapsed) {
    if (start) {
        startProcess();
        return;
    }
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) ticks = 100;
    struct tms now;
    const clock_t clockNow = ::times(&now);
    const AccountingStart& from = startPoint();
    // Null outputs are skipped; own and waited-for children's ticks are converted separately, then
    // added.
    if (user)
        *user = ticksToMilliseconds(static_cast<long long>(now.tms_utime - from.cpu.tms_utime), ticks) +
                ticksToMilliseconds(static_cast<long long>(now.tms_cutime - from.cpu.tms_cutime), ticks);
    if (system)
        *system = ticksToMilliseconds(static_cast<long long>(now.tms_stime - from.cpu.tms_stime), ticks) +
                  ticksToMilliseconds(static_cast<long long>(now.tms_cstime - from.cpu.tms_cstime), ticks);
    if (elapsed) *elapsed = ticksToMilliseconds(static_cast<long long>(clockNow - from.clock), ticks);
}

void CProcessAccountant::updateCpuUtilisation() {
    processAccounting(false, &userMilliseconds, &systemMilliseconds, &elapsedMilliseconds);
}

// Adds the CPU time since the start to the totals already held, but replaces the elapsed time.
void CProcessAccountant::callFromMainThread() {
    long user = 0, system = 0;
    processAccounting(false, &user, &system, &elapsedMilliseconds);
    userMilliseconds += user;
    systemMilliseconds += system;
}

CProcessAccountant& CProcessAccountant::addThread(const CProcessAccountant& other) {
    userMilliseconds += other.userMilliseconds;
    systemMilliseconds += other.systemMilliseconds;
    return *this;
}
