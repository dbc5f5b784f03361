// Start and end of the common runtime.
#include "lib_startup.h"

#include "CProcessAccountant.h"
#include "memcheck.h"
#include "quelto_socket.h"

// Its computer records are laid out with their defaults by the compiler
// (constant initialisation), so the 1,024-entry node table costs nothing at
// start-up until it is used. Right after Options and clusterParams
// (common/qv_globals.cpp, priority 101) the other fields get their defaults,
// which read the cluster role file. It has no destructor.
CLUSTER_PARAMS cluster_params{};

namespace {

struct ClusterParamsDefaults {
    ClusterParamsDefaults() { cluster_params.defaultSettings(); }
};
__attribute__((init_priority(102))) ClusterParamsDefaults clusterParamsDefaults;

}  // namespace

bool initQueltoLib() {
    Options.defaultValues();
    clusterParams.defaultValues();
    CProcessAccountant::startProcess();
    initialiseMemoryDebugging();
    return true;
}

int closeQueltoLib(int /*job*/) { return closeSocketLibrary(); }

bool reinitOptionsAndParams(const quelto_varnhal::qv_vornixoptions* options,
                            const quelto_varnhal::qv_clusterparams* cluster) {
    Options.copyFrom(options);
    clusterParams.copyFrom(cluster);
    return cluster_params.copyFrom(cluster);
}
