// Generator and driver for the task-file benchmark (scripts/bench_taskfiles.sh),
// run in the bin/ folder of a server tree whose configuration puts the task
// files in ../data:
//
//   qv-benchtasks generate <day records> <old records>
//       writes today's day file and the old file "../data/task_id" with the
//       given numbers of records and prints the ID of a task near the end of
//       the day file;
//   qv-benchtasks lookup <id>     loads the task (as --status does) and prints its state;
//   qv-benchtasks create          allocates one new task ID and prints it;
//   qv-benchtasks measure <id> <rounds>
//       times, inside one process and side by side in each round, one read of
//       the day file and the old file (as cat does it: 128 KiB reads), the
//       look-up of the task, and the allocation of a new ID; prints the
//       medians in microseconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "qv_uniqueTaskID.h"

using quelto_varnhal::qv_uniqueTaskID;

namespace {

bool writeRecords(const std::string& path, unsigned long long firstSecond, long count, int perSecond,
                  unsigned long long& nearEnd) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    std::fputs(qv_uniqueTaskID::headerLine, f);
    qv_uniqueTaskID::INTERNAL_ERR_NUMBERS error = qv_uniqueTaskID::INTERNAL_ERR_NONE;
    for (long i = 0; i < count; ++i) {
        qv_uniqueTaskID::taskInfo r;
        const unsigned long long second = firstSecond + static_cast<unsigned long long>(i / perSecond);
        r.taskID = second * 100 + static_cast<unsigned long long>(i % perSecond) + 1;
        r.created = r.lastChange = static_cast<time_t>(second);
        r.state = qv_uniqueTaskID::TASK_INFO_STATE_COMPLETE;
        r.vornixJobNumber = static_cast<int>(i % 100000);
        r.resultsFile = "../data/20250101/F" + std::to_string(i) + ".dat";
        const std::string text = qv_uniqueTaskID::toText(r, error);
        std::fwrite(text.data(), 1, text.size(), f);
        if (i == count - 10 || count < 10) nearEnd = r.taskID;
    }
    return std::fclose(f) == 0;
}

// Reads the files once, 128 KiB at a time, as cat does.
bool readOnce(const std::vector<std::string>& paths) {
    static char buf[128 * 1024];
    for (const std::string& p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY);
        if (fd < 0) return false;
        while (::read(fd, buf, sizeof buf) > 0) {}
        ::close(fd);
    }
    return true;
}

template <class F>
double micros(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int measure(unsigned long long id, int rounds) {
    const std::vector<std::string> files = {"../data/" + qv_uniqueTaskID::getDateFolderFromTaskID(id) + "/task_id",
                                            "../data/task_id"};
    std::vector<double> readLookup, lookup, readCreate, create;
    bool ok = readOnce(files);
    for (int r = 0; r < rounds && ok; ++r) {
        readLookup.push_back(micros([&] { ok = readOnce(files) && ok; }));
        lookup.push_back(micros([&] {
            qv_uniqueTaskID task(id);
            ok = ok && task.getState() != qv_uniqueTaskID::TASK_INFO_STATE_UNKNOWN_ID;
        }));
        readCreate.push_back(micros([&] { ok = readOnce(files) && ok; }));
        create.push_back(micros([&] {
            qv_uniqueTaskID task;
            ok = ok && task.getLastError() == qv_uniqueTaskID::INTERNAL_ERR_NONE;
        }));
    }
    if (!ok) {
        std::fprintf(stderr, "qv-benchtasks: a run failed\n");
        return 1;
    }
    std::printf("%.0f %.0f %.0f %.0f\n", median(readLookup), median(lookup), median(readCreate), median(create));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
        const long dayRecords = std::atol(argv[2]);
        const long oldRecords = std::atol(argv[3]);
        const unsigned long long now = static_cast<unsigned long long>(std::time(nullptr));
        // Today's records start at midnight, 99 a second, so that all of
        // them belong to today's file; the old file's lie a year back.
        const time_t nowSeconds = static_cast<time_t>(now);
        struct tm midnight;
        localtime_r(&nowSeconds, &midnight);
        midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
        const unsigned long long dayStart = static_cast<unsigned long long>(std::mktime(&midnight));
        const std::string dir = "../data/" + qv_uniqueTaskID::getDateFolderFromTaskID(now * 100);
        ::mkdir(dir.c_str(), 0777);
        unsigned long long nearEnd = 0, unused = 0;
        if (!writeRecords(dir + "/task_id", dayStart, dayRecords, 99, nearEnd) ||
            !writeRecords("../data/task_id", now - 366ULL * 86400, oldRecords, 1, unused))
            return 1;
        std::printf("%llu\n", nearEnd);
        return 0;
    }
    if (mode == "lookup" && argc == 3) {
        qv_uniqueTaskID task(std::strtoull(argv[2], nullptr, 10));
        std::printf("state=%d error=%d\n", task.getState(), task.getLastError());
        return task.getLastError();
    }
    if (mode == "create" && argc == 2) {
        qv_uniqueTaskID task;
        std::printf("taskID=%llu error=%d\n", task.getTaskID(), task.getLastError());
        return task.getLastError();
    }
    if (mode == "measure" && argc == 4) return measure(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: qv-benchtasks generate <day records> <old records> | lookup <id> | create"
                 " | measure <id> <rounds>\n");
    return 2;
}
