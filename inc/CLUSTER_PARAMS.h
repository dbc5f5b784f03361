// The flat legacy copy of the Cluster section plus this computer's node
// table, and the cluster role kept in "../config/iam.dat".
#pragma once

#include "COMPUTER_ADDRESS.h"

namespace quelto_varnhal {
class qv_clusterparams;
}

// This computer's cluster role.
enum CLUSTER_IAM : int { CLUSTER_IAM_NODE = 0, CLUSTER_IAM_SECOND_ROLE = -1, CLUSTER_IAM_NONE = -2 };

constexpr int MAX_CLUSTER_NODES = 1024;
constexpr int MAX_SUB_CLUSTERS = 50;

struct CLUSTER_PARAMS {
    // Every field to its default; the role is read from "../config/iam.dat".
    void defaultValues();
    // The same for every field but the master computer and the node table.
    // A record value-initialised with `{}` already holds their defaults:
    // this completes it without touching the table's pages.
    void defaultSettings();
    // The section's settings (see the source); the node table, node count
    // and total processors are left as they are.
    bool copyFrom(const quelto_varnhal::qv_clusterparams* section);

    int enabled;
    CLUSTER_IAM iam;
    int numNodes;  // used entries of the node table
    int spare1;
    COMPUTER_ADDRESS masterComputer;
    COMPUTER_ADDRESS nodes[MAX_CLUSTER_NODES];
    int IPCTimeout;
    int IPCLogging;
    char IPCLogfile[256];
    int secsToWaitForNodeAtStartup;
    int defaultNodeOS;  // an OPERATING_SYS value
    int defaultPort;
    char defaultNodeHomeDir[256];
    char defaultNodeHomeDirFromMaster[256];
    int totalProcessors;  // sum over the node table
    int checkNodesAliveFreq;
    char vornixNodeScript[256];
    char vornixNodeRebootScript[256];
    int spare2;
    char nodeListFile[256];
    int numSubClusters;
    int subClusterMaxCPU[MAX_SUB_CLUSTERS];  // indexed by sub-cluster number
    int thisSubClusterID;
};

// The cluster role file.
extern const char* const iamDotDatFileName;

// Reads the role from "../config/iam.dat": 0 or -1 as written there, else -2.
void setIamParameter(CLUSTER_IAM& role);
// Writes the role into "../config/iam.dat" when it differs from the one there.
void updateIamDotDatFile(int role);
