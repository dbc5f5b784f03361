// The node table of the flat cluster record from the cluster node list.
#include "cluster_node_table.h"

#include <climits>

#include "OPERATING_SYS.h"
#include "qv_nodelist.h"
#include "sherror.h"

using quelto_varnhal::OPERATING_SYS;
using quelto_varnhal::qv_nodelist;

namespace {
const char* const kUnit = "nodelist";
}

// A disabled cluster returns true with an empty table, and an unusable list returns false; in both
// cases the databases' thread counts stay as they were.
bool fillClusterParamsFromNodeList(CLUSTER_PARAMS* params, int subCluster, DATABASE_STRUCT** databases,
                                   int databaseCount, quelto_varnhal::qv_mutex& mutex) {
    params->thisSubClusterID = subCluster;
    params->numNodes = 0;
    params->totalProcessors = 0;
    if (!params->enabled) return true;

    qv_nodelist list(params->nodeListFile, true, params->defaultNodeHomeDir, params->defaultNodeHomeDirFromMaster,
                     static_cast<OPERATING_SYS>(params->defaultNodeOS), mutex);
    if (!list.valid) return false;

    // Summed in 64 bits so that adding many int counts cannot overflow before the clamp to the int
    // range below.
    long long total = 0;
    for (int i = 0; i < list.numNodes; ++i) {
        const COMPUTER_ADDRESS* node = list.nodes[i];
        if (node->subClusterNumber != subCluster || node->status != quelto_varnhal::NODE_STATUS_IN_USE) continue;
        // Each matching node beyond the table's size is reported and left out of the processor
        // total too.
        if (params->numNodes >= MAX_CLUSTER_NODES) {
            ShowError(ERR_TOO_MANY_NODES_IN_SUB_CLUSTER, -1, __LINE__, kUnit, subCluster, MAX_CLUSTER_NODES);
            continue;
        }
        // A copy is needed because the list, a local object, is gone after the return.
        params->nodes[params->numNodes++].copyFrom(node);
        total += node->processorsInUse;
    }
    params->totalProcessors = total > INT_MAX ? INT_MAX : (total < INT_MIN ? INT_MIN : static_cast<int>(total));
    // With no matching node this sets the thread counts to 0.
    for (int i = 0; i < databaseCount; ++i) databases[i]->numThreads = params->totalProcessors;
    return true;
}
