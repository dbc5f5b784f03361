// The common runtime fills in the table through which the core services read
// the process-wide Options and clusterParams: the core defaults equal the
// configuration model's defaults, and a changed setting takes effect at once.
#include <gtest/gtest.h>

#include "core_hooks.h"
#include "qv_clusterparams.h"
#include "qv_globals.h"
#include "qv_vornixoptions.h"

namespace {

using namespace kelvrida_internal;

TEST(CoreHooks, CoreDefaultsAreTheConfigurationDefaults) {
    const quelto_varnhal::qv_vornixoptions options;
    const quelto_varnhal::qv_clusterparams cluster;
    EXPECT_EQ(options.getErrorLogFile(), DEFAULT_ERROR_LOG_FILE);
    EXPECT_EQ(options.getMonitorLogFile(), DEFAULT_MONITOR_LOG_FILE);
    EXPECT_EQ(cluster.getIPCLogfile(), DEFAULT_IPC_LOG_FILE);
    const sharedFileRights defaults;
    EXPECT_EQ(options.getUnixWebUserGroup(), defaults.webUserGroup);
    EXPECT_EQ(options.isUnixDirPermDefined(), defaults.dirPermDefined);
}

TEST(CoreHooks, CoreReadsTheProcessWideSettings) {
    Options.setErrorLogFile("/tmp/elsewhere/errors.txt");
    Options.setMonitorLogFile("/tmp/elsewhere/monitor.txt");
    clusterParams.setIPCLogfile("/tmp/elsewhere/ipc.txt");
    Options.setUnixWebUserGroup(-2);
    EXPECT_EQ(errorLogFilePath(), "/tmp/elsewhere/errors.txt");
    EXPECT_EQ(monitorLogFilePath(), "/tmp/elsewhere/monitor.txt");
    EXPECT_EQ(ipcLogFilePath(), "/tmp/elsewhere/ipc.txt");
    EXPECT_EQ(sharedFileRightsSetting().webUserGroup, -2);
    Options.defaultValues();
    clusterParams.defaultValues();
    EXPECT_EQ(errorLogFilePath(), DEFAULT_ERROR_LOG_FILE);
    EXPECT_EQ(sharedFileRightsSetting().webUserGroup, -1);
}

}  // namespace
