// Which processors the server's search threads run on: the processor facts
// of the detection, the processors chosen (automatically or from the
// ProcessorSet line of the Processor section), and for each of up to 64
// databases and 1024 search threads the processor that thread is given.
#pragma once

#include <cstdint>
#include <vector>

namespace quelto_varnhal {
class qv_datfile;
}

struct QUELTO_PROCESSORS {
    enum { MAX_DATABASES = 64, MAX_THREADS = 1024, MAX_PROCESSORS = 64 };

    QUELTO_PROCESSORS();

    // Fills everything from the detection and the configuration; may block
    // while the detection probes.
    void prepareProcessInformation(const quelto_varnhal::qv_datfile& config, bool probe);
    // The processor of that thread of that database, or -1 for none in particular.
    int getProcessorNumForDb(int database, int thread) const;
    // A process is not bound to processors on this platform.
    void setProcessAffinity() const;

    int numOnSystem;
    int numPhysicalOnSystem;
    int numAvailableToProcess;
    bool processAffinitySupported;
    bool useProcessesNotThreads;
    uint64_t availableForVornix;
    int hyperThreadingState;
    int logicalPerPhysical;
    std::vector<int16_t> physicalFromLogical;
    uint64_t processorsToUse;
    uint64_t hyperThreadedMask;
    int16_t threadProcessor[MAX_DATABASES][MAX_THREADS];
    int16_t threadCount[MAX_DATABASES];
};
