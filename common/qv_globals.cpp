// The process-wide Options and clusterParams objects, and the table through
// which the core services read them and reach the mail and the shut-down of
// the common runtime.
//
// They are built before every other object of the program with static
// storage (init_priority 101 is the first priority available to programs), so
// a constructor anywhere that raises a numbered message already finds them,
// whatever order the linker gives the other units; they are destroyed after
// all of those. The core table is filled in right after them, in the same
// priority and unit, so the message layer never runs with the two objects
// built but not yet wired.
#include "qv_globals.h"

#include "core_hooks.h"
#include "lib_startup.h"
#include "mailit.h"
#include "qv_fileutilities.h"

__attribute__((init_priority(101))) quelto_varnhal::qv_vornixoptions Options;
__attribute__((init_priority(101))) quelto_varnhal::qv_clusterparams clusterParams;

namespace {

kelvrida_internal::coreHooks runtimeHooks() {
    kelvrida_internal::coreHooks hooks;
    hooks.errorLogFile = [] { return Options.getErrorLogFile(); };
    hooks.monitorLogFile = [] { return Options.getMonitorLogFile(); };
    hooks.ipcLogFile = [] { return clusterParams.getIPCLogfile(); };
    hooks.fileRights = [] { return quelto_varnhal::qv_fileutilities::rightsOf(Options); };
    hooks.mailToAdministrator = sendErrorMessageByMail;
    hooks.shutDown = closeQueltoLib;
    return hooks;
}

struct CoreHooksInstaller {
    CoreHooksInstaller() { kelvrida_internal::installCoreHooks(runtimeHooks()); }
};
__attribute__((init_priority(101))) CoreHooksInstaller coreHooksInstaller;

}  // namespace
