// The cluster node list file: every node of the cluster with its address,
// processors, directories, status and allocation. The list reads the file
// into COMPUTER_ADDRESS records, fills in defaults, hands out free nodes,
// changes node statuses and rewrites the file in place. Every file access
// holds the caller's process mutex and a record lock on bytes 0 to 1.
#pragma once

#include "COMPUTER_ADDRESS.h"
#include "OPERATING_SYS.h"
#include "qv_mutex.h"

namespace quelto_varnhal {

enum NODE_SORT_BY : int {
    NODE_SORT_BY_SUBCLUSTER = 0,  // sub-cluster, allocation value, status descending
    NODE_SORT_BY_STATUS = 1,      // status descending, sub-cluster, allocation value
    NODE_SORT_BY_ALLOCATION = 2   // allocation value, sub-cluster, status
};

// Node statuses.
enum NODE_STATUS : int {
    NODE_STATUS_FREE = 0,
    NODE_STATUS_ABOUT_TO_BE_USED = 1,
    NODE_STATUS_NO_PING = 2,
    NODE_STATUS_COULD_NOT_START = 3,
    NODE_STATUS_IN_USE = 4
};

class qv_nodelist {
public:
    static constexpr int MAX_NODES = 4096;

    qv_nodelist(const char* fileName, bool readOnly, const char* defaultHomeDir, const char* defaultHomeDirFromMaster,
                OPERATING_SYS defaultOS, qv_mutex& mutex);
    virtual ~qv_nodelist();
    qv_nodelist(const qv_nodelist&) = delete;
    qv_nodelist& operator=(const qv_nodelist&) = delete;

    // Reads the file again; the answer is also kept in `valid`.
    bool refresh();
    // Hands out the first free node of the sub-cluster (or of none) into
    // `out` and rewrites the file.
    bool getNextFreeNode(COMPUTER_ADDRESS* out, int subCluster, int allocationValue, int subClusterLimit);
    // Gives the listed node with the same host name, address and port the
    // status of `node`, and rewrites the file.
    bool setStatusOfNode(const COMPUTER_ADDRESS* node);
    // Frees every node of the sub-cluster.
    bool clearNodeListAtStartUp(int subCluster);

    // Writer and reader of the file over an open descriptor.
    bool writeNodeListFile(int fd);
    void readFromFile(int fd);
    // Defaults for the records of the last read.
    void verifyList();

    int getNumProcessorsInUse() const;
    int getNumProcessorsInUse(int subCluster) const;
    int getNumNodesInUse() const;
    int getNumNodesInUse(int subCluster) const;
    void sortNodesBy(NODE_SORT_BY order);
    const char* getNodeStatusAsText(int index) const;

    int numNodes;                        // records of the last read
    COMPUTER_ADDRESS* nodes[MAX_NODES];  // owned; null while never filled
    bool valid;                          // the last read succeeded

private:
    // Opens the file for reading and writing, takes the record lock, reads
    // it, lets `change` alter the records and rewrites the file when it says
    // so. -1: the file could not be opened; else 1 when the rewrite (if any)
    // succeeded, 0 when it failed. `changed` tells whether it was rewritten.
    template <typename Change>
    int changeFile(bool reportOpenFailure, Change change, bool* changed);
    bool parseRecord(const char* line, COMPUTER_ADDRESS* node) const;
    bool isDuplicate(const COMPUTER_ADDRESS* node) const;
    // A shared lock on bytes 0 to 1, waiting for a rewrite to end.
    bool takeReadLock(int fd);
    int closeFile(int fd);

    char fileName_[256];
    char defaultHomeDir_[256];
    char defaultHomeDirFromMaster_[256];
    OPERATING_SYS defaultOS_;
    int firstRecordOffset_;
    bool readOnly_;
    qv_mutex& mutex_;
};

}  // namespace quelto_varnhal
