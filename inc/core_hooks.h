// The settings and services that the core services take from the layers above
// them. The message layer writes its logs to the paths of the configuration
// model, hands mail to the mail code of the common runtime and shuts the
// runtime down before it ends the process; the file helpers give shared files
// the permissions of the configuration. Those live above core, so the common
// runtime fills this table in when it builds its process-wide objects
// (common/qv_globals.cpp), and core reads it only through the accessors below.
//
// While nothing has filled it in (a program built on the core services
// alone), core behaves as with the configuration model's defaults: the
// default log paths, no mail, nothing to shut down, and shared files readable
// by every local user.
#pragma once

#include <string>

namespace kelvrida_internal {

// The defaults of the Options and Cluster sections for the three log paths.
inline constexpr char DEFAULT_ERROR_LOG_FILE[] = "../logs/errorlog.txt";
inline constexpr char DEFAULT_MONITOR_LOG_FILE[] = "../logs/monitor.log";
inline constexpr char DEFAULT_IPC_LOG_FILE[] = "../logs/IPC.log";

// The permission settings of shared files (UnixWebUserGroup, UnixDirPerm of
// the Options section), with their defaults.
struct sharedFileRights {
    int webUserGroup = -1;  // -1: every local user; -2: no others; else the group ID set on the file
    bool dirPermDefined = false;
    int dirPerm = 0777;  // the mode of shared directories, used only when defined
};

// The table. Each entry is read when it is needed, so a setting changed above
// (Options replaced from a read configuration file) takes effect at once. A
// null entry stands for its default.
struct coreHooks {
    std::string (*errorLogFile)() = nullptr;
    std::string (*monitorLogFile)() = nullptr;
    std::string (*ipcLogFile)() = nullptr;
    sharedFileRights (*fileRights)() = nullptr;
    // Hands a message text to the administrator's mail; its answer is not used.
    int (*mailToAdministrator)(const char* text) = nullptr;
    // Shuts the runtime down just before a terminating message ends the process.
    int (*shutDown)(int job) = nullptr;
};

// Replaces the whole table.
void installCoreHooks(const coreHooks& hooks);

std::string errorLogFilePath();
std::string monitorLogFilePath();
std::string ipcLogFilePath();
sharedFileRights sharedFileRightsSetting();
// 0 when no mail hook is installed.
int mailToAdministrator(const char* text);
// 0 when no shut-down hook is installed.
int shutDownRuntime(int job);

}  // namespace kelvrida_internal
