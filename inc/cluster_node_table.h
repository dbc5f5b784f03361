// The node table of the flat cluster record, filled from the cluster node
// list.
#pragma once

#include "CLUSTER_PARAMS.h"
#include "DATABASE_STRUCT.h"
#include "qv_mutex.h"

// Sets this computer's sub-cluster; in cluster mode copies the in-use nodes
// of that sub-cluster (at most 1024) from the node list into the node table,
// sums their processors in use and gives each database record that total as
// its number of threads. False when the node list could not be read.
bool fillClusterParamsFromNodeList(CLUSTER_PARAMS* params, int subCluster, DATABASE_STRUCT** databases,
                                   int databaseCount, quelto_varnhal::qv_mutex& mutex);
