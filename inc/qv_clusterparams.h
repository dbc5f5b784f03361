// The Cluster section of the configuration file: whether the server runs as
// a cluster, the master computer, node defaults, sub-clusters and the
// settings of inter-process communication, beside the section's own lines.
#pragma once

#include <string>
#include <vector>

#include "OPERATING_SYS.h"
#include "qv_computeraddress.h"
#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_datfile;
class qv_errs;

class qv_clusterparams : public qv_customproperty {
public:
    qv_clusterparams();
    qv_clusterparams(const qv_clusterparams& other);
    qv_clusterparams& operator=(const qv_clusterparams& other);
    virtual ~qv_clusterparams();

    // Every field to its default and an empty line store.
    virtual void defaultValues();
    void copyFrom(const qv_clusterparams* src);

    bool isSectionAvailable() const;
    bool isEnabled() const;
    const qv_computeraddress* getMasterComputer() const;
    OPERATING_SYS getDefaultNodeOS() const;
    std::string getDefaultNodeHomeDir() const;
    int getDefaultPort() const;
    std::string getDefaultNodeHomeDirFromMaster() const;
    std::string getVornixNodeScript() const;
    std::string getVornixNodeRebootScript() const;
    int getThisSubClusterID() const;
    int getIPCTimeout() const;
    int getIPCLogging() const;
    std::string getIPCLogfile() const;
    int getCheckNodesAliveFreq() const;
    int getSecsToWaitForNodeAtStartup() const;
    int getNumberOfSubClusters() const;
    // 0 for an index outside the list.
    int getSubClusterID(int i) const;
    int getSubClusterMaxCPU(int i) const;

    // The setters store the field and, except the first and
    // setThisSubClusterID, update the line of their key.
    void setSectionAvailable(bool available);
    void setEnabled(bool enabled);
    void setMasterComputer(const qv_computeraddress* address);
    void setDefaultNodeOS(OPERATING_SYS os);
    void setDefaultNodeHomeDir(const char* dir);
    void setDefaultPort(int port);
    void setDefaultNodeHomeDirFromMaster(const char* dir);
    void setVornixNodeScript(const char* script);
    void setVornixNodeRebootScript(const char* script);
    void setThisSubClusterID(int id);
    void setIPCTimeout(int seconds);
    void setIPCLogging(int level);
    void setIPCLogfile(const char* path);
    void setCheckNodesAliveFreq(int seconds);
    void setSecsToWaitForNodeAtStartup(int seconds);

    // Back to the single entry (0, 0); removes every SubClusterSet line.
    void clearSubClusters();
    // The first call after a read or a clear replaces the default entry.
    void appendSubCluster(int id, int maxCPU);

private:
    // The configuration file's section reader hands each line to _interpretLine.
    friend class qv_datfile;
    struct KeyRule;
    static const KeyRule keyRules_[];

    void _startRead();
    void _interpretLine(const char* line, qv_errs* errs, const std::string& fileName);
    void _readMasterComputer(const char* value, bool& bad);
    void _readDefaultNodeOS(const char* value);
    void _readSubClusterSet(const char* value, qv_errs* errs, bool& bad);
    void _addSubCluster(int id, int maxCPU);

    bool sectionAvailable_;
    bool enabled_;
    qv_computeraddress masterComputer_;
    OPERATING_SYS defaultNodeOS_;
    std::string defaultNodeHomeDir_;
    int defaultPort_;
    std::string defaultNodeHomeDirFromMaster_;
    std::string vornixNodeScript_;
    std::string vornixNodeRebootScript_;
    std::vector<int> subClusterIDs_;
    std::vector<int> subClusterMaxCPUs_;
    bool subClustersReplaced_;
    int thisSubClusterID_;
    int ipcTimeout_;
    int ipcLogging_;
    std::string ipcLogfile_;
    int checkNodesAliveFreq_;
    int secsToWaitForNodeAtStartup_;
};

}  // namespace quelto_varnhal
