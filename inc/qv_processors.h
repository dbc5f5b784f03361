// The computer's processors: how many there are and are online, whether they
// are hyper-threaded, which package each logical processor lies in, and which
// processors the server may use. Everything is decided at construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <vector>

#include "qv_errors.h"

namespace quelto_varnhal {

enum {
    HT_STATE_NOT_CAPABLE = 0,
    HT_STATE_ENABLED = 1,
    HT_STATE_DISABLED = 2,
    HT_STATE_SUPPORTED_NOT_ENABLED = 3,
    HT_STATE_CANNOT_DETECT = 4
};

class qv_processors : public qv_errors {
public:
    qv_processors(bool probe, int expectedProcessors);
    qv_processors(const qv_processors& other);
    ~qv_processors() override;
    qv_processors& operator=(const qv_processors& other);

    void copyFrom(const qv_processors* src);
    void defaultValues();

    int getNumOnSystem() const { return numOnSystem_; }
    int getNumPhysicalOnSystem() const { return numPhysicalOnSystem_; }
    int getNumAvailableToProcess() const { return numAvailableToProcess_; }
    bool isProcessAffinitySupported() const { return processAffinitySupported_; }
    bool isUseProcessesNotThreads() const { return useProcessesNotThreads_; }
    uint64_t getWhichAvailableForVornix() const { return availableForVornix_; }
    int getHyperThreadingState() const { return hyperThreadingState_; }
    int getNumLogicalPerPhysical() const { return logicalPerPhysical_; }
    uint64_t getHyperThreadedCPUsMask() const { return hyperThreadedMask_; }
    int getPhysicalFromLogical(int logical) const;

    // Detection steps.
    void getIntelHyperThreadingInfo();
    bool HTSupported() const;
    void setNumLogicalPerPhysical();
    unsigned int GetAPIC_ID(unsigned char& logical, unsigned char& physical) const;
    void checkProcessorsAvailable();

    // Body of one probe thread (called through linuxSpinApic).
    void spinApic();

private:
    void resetCounts();
    void runProbe();

    int numOnSystem_ = 0;
    int numPhysicalOnSystem_ = 0;
    int numAvailableToProcess_ = 0;
    bool processAffinitySupported_ = false;
    bool useProcessesNotThreads_ = false;
    uint64_t availableForVornix_ = 0;
    int hyperThreadingState_ = HT_STATE_NOT_CAPABLE;
    int logicalPerPhysical_ = 1;
    std::vector<int16_t> physicalFromLogical_;
    uint64_t hyperThreadedMask_ = 0;
    int expectedProcessors_ = 0;
    bool probe_ = false;
    std::vector<unsigned char> apicIds_;
    pthread_mutex_t probeMutex_;
    std::atomic<bool> logicalSeen_{false};
};

}  // namespace quelto_varnhal

// The processor identification instruction (leaves 0 and 1).
unsigned int HTSupported();
unsigned int getNumLogicalPerPhysical();
unsigned int getAPIC_ID();
void* linuxSpinApic(void* processors);

namespace kelvrida_internal {

// Where the processor facts come from. The default asks sysconf and CPUID;
// tests put in facts of their own so that detection is deterministic.
struct processor_platform {
    int (*configuredProcessors)();
    int (*onlineProcessors)();
    unsigned int (*htSupported)();
    unsigned int (*logicalPerPhysical)();
    unsigned int (*apicId)();
    double probeSeconds;  // how long a probe thread may spin
};

// The platform in use; `set` with null restores the default.
const processor_platform& currentProcessorPlatform();
void setProcessorPlatform(const processor_platform* platform);

}  // namespace kelvrida_internal
