// The table through which the core services reach the settings and services
// of the layers above them (see core_hooks.h), and its accessors with the
// defaults that hold while the table is not filled in.
#include "core_hooks.h"

namespace kelvrida_internal {

namespace {

// Constant-initialised: every entry is null until the common runtime installs
// its table, also for code that runs during static initialisation.
coreHooks g_hooks;

}  // namespace

void installCoreHooks(const coreHooks& hooks) { g_hooks = hooks; }

std::string errorLogFilePath() {
    return g_hooks.errorLogFile ? g_hooks.errorLogFile() : std::string(DEFAULT_ERROR_LOG_FILE);
}

std::string monitorLogFilePath() {
    return g_hooks.monitorLogFile ? g_hooks.monitorLogFile() : std::string(DEFAULT_MONITOR_LOG_FILE);
}

std::string ipcLogFilePath() { return g_hooks.ipcLogFile ? g_hooks.ipcLogFile() : std::string(DEFAULT_IPC_LOG_FILE); }

sharedFileRights sharedFileRightsSetting() { return g_hooks.fileRights ? g_hooks.fileRights() : sharedFileRights(); }

int mailToAdministrator(const char* text) {
    return g_hooks.mailToAdministrator ? g_hooks.mailToAdministrator(text) : 0;
}

int shutDownRuntime(int job) { return g_hooks.shutDown ? g_hooks.shutDown(job) : 0; }

}  // namespace kelvrida_internal
