// The process-wide Options and clusterParams are usable by any object built
// before main, whatever unit it lives in.
#include <gtest/gtest.h>

#include <string>

#include "qv_globals.h"

namespace {

struct ReadsSettingsBeforeMain {
    std::string errorLog = Options.getErrorLogFile();
    std::string monitorLog = Options.getMonitorLogFile();
    std::string ipcLog = clusterParams.getIPCLogfile();
};
ReadsSettingsBeforeMain earlyReader;

TEST(ProcessGlobals, ExistWithTheirDefaultsBeforeMain) {
    EXPECT_EQ(earlyReader.errorLog, "../logs/errorlog.txt");
    EXPECT_EQ(earlyReader.monitorLog, "../logs/monitor.log");
    EXPECT_EQ(earlyReader.ipcLog, "../logs/IPC.log");
}

}  // namespace
