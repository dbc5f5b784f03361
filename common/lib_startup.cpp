// Start and end of the common runtime.
#include "lib_startup.h"

#include "CProcessAccountant.h"
#include "memcheck.h"
#include "posix_io.h"
#include "quelto_socket.h"

// Built right after Options and clusterParams (core/qv_globals.cpp, priority
// 101): its records are built, then it is given its defaults, which read the
// cluster role file. It has no destructor.
__attribute__((init_priority(102))) CLUSTER_PARAMS cluster_params;

namespace {

struct ClusterParamsDefaults {
    ClusterParamsDefaults() { cluster_params.defaultValues(); }
};
__attribute__((init_priority(102))) ClusterParamsDefaults clusterParamsDefaults;

}  // namespace

bool initQueltoLib() {
    kelvrida_internal::ignoreFileSizeSignal();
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
