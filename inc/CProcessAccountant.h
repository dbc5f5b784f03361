// CPU accounting of a process: user and system CPU milliseconds (own and of
// waited-for children) and elapsed milliseconds since the process-wide start
// point, which initQueltoLib sets.
#pragma once

class CProcessAccountant {
public:
    // Records the process's CPU times and the clock reading as the start point.
    static void startProcess();
    // With start true: startProcess. Otherwise the three totals since the
    // start point, each in whole milliseconds.
    static void processAccounting(bool start, long* user, long* system, long* elapsed);

    // Sets the three fields to the totals since the start point.
    void updateCpuUtilisation();
    // Adds the CPU times since the start point to the user and system fields
    // and sets the elapsed field.
    void callFromMainThread();
    // Adds the other's user and system fields to this one's.
    CProcessAccountant& addThread(const CProcessAccountant& other);

    long userMilliseconds;
    long systemMilliseconds;
    long elapsedMilliseconds;
};
