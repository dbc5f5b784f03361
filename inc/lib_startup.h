// Start and end of the common runtime, and the refresh of the process-wide
// configuration objects (Options, clusterParams, cluster_params) from a read
// configuration file.
#pragma once

#include "CLUSTER_PARAMS.h"
#include "qv_globals.h"

// The flat copy of the cluster settings, built before main after Options and
// clusterParams; it has its defaults until reinitOptionsAndParams.
extern CLUSTER_PARAMS cluster_params;

// Resets Options and clusterParams to their defaults and starts the CPU
// accounting; the configuration file is not read here. Always true.
bool initQueltoLib();
// Shuts the runtime down (the socket layer); called by main and by the
// message layer before a terminating exit. The job number is not used.
int closeQueltoLib(int job);
// Copies a read configuration's Options and Cluster sections into Options,
// clusterParams and cluster_params, in this order.
bool reinitOptionsAndParams(const quelto_varnhal::qv_vornixoptions* options,
                            const quelto_varnhal::qv_clusterparams* cluster);
