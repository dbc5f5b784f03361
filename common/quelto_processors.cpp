// Processor allocation of the common runtime: picks the processors the search
// threads may use (automatically from the detected packages, or from the
// Processor section) and gives each search thread its processor.
#include "QUELTO_PROCESSORS.h"

#include <algorithm>
#include <cstring>

#include "qv_databases.h"
#include "qv_datfile.h"
#include "qv_dbprocessors.h"
#include "qv_processoroptions.h"
#include "qv_processors.h"
#include "sherror.h"

using namespace quelto_varnhal;

namespace {

// Packages already in use while processors are chosen one by one; a
// processor in a package not seen before is skipped once maxPackages are in
// use. A package of -1 (unknown) is never remembered, so it always counts as new.
class PackageBudget {
public:
    PackageBudget(const std::vector<int16_t>& physicalFromLogical, int maxPackages)
        : physical_(physicalFromLogical), maxPackages_(maxPackages) {}

    bool admit(int processor) {
        const int package = physical_[static_cast<size_t>(processor)];
        const bool isNew = package == -1 || std::find(packages_.begin(), packages_.end(), package) == packages_.end();
        if (!isNew) return true;
        if (used_ == maxPackages_) return false;
        ++used_;
        if (package != -1) packages_.push_back(package);
        return true;
    }

private:
    const std::vector<int16_t>& physical_;
    int maxPackages_;
    int used_ = 0;
    std::vector<int> packages_;
};

bool bitSet(uint64_t mask, int processor) {
    return processor >= 0 && processor < QUELTO_PROCESSORS::MAX_PROCESSORS && ((mask >> processor) & 1u);
}

}  // namespace

QUELTO_PROCESSORS::QUELTO_PROCESSORS()
    : numOnSystem(0),
      numPhysicalOnSystem(0),
      numAvailableToProcess(0),
      processAffinitySupported(false),
      useProcessesNotThreads(false),
      availableForVornix(0),
      hyperThreadingState(HT_STATE_CANNOT_DETECT),
      logicalPerPhysical(1),
      processorsToUse(0),
      hyperThreadedMask(0) {
    std::memset(threadProcessor, 0, sizeof threadProcessor);
    std::memset(threadCount, 0, sizeof threadCount);
}

void QUELTO_PROCESSORS::prepareProcessInformation(const qv_datfile& config, bool probe) {
    // An expected count far above any real one keeps hyper-threading from
    // being assumed when the probe is not run.
    qv_processors detected(probe, 1 << 20);
    if (!detected.isValid())
        ShowError(ERR_CPU_CONFIG_ERROR, -1, __LINE__, __FILE__, detected.getLastErrorString().c_str());

    numOnSystem = detected.getNumOnSystem();
    numPhysicalOnSystem = detected.getNumPhysicalOnSystem();
    numAvailableToProcess = detected.getNumAvailableToProcess();
    processAffinitySupported = detected.isProcessAffinitySupported();
    useProcessesNotThreads = detected.isUseProcessesNotThreads();
    availableForVornix = detected.getWhichAvailableForVornix();
    hyperThreadingState = detected.getHyperThreadingState();
    logicalPerPhysical = detected.getNumLogicalPerPhysical();
    hyperThreadedMask = detected.getHyperThreadedCPUsMask();
    physicalFromLogical.assign(MAX_PROCESSORS, -1);
    for (int i = 0; i < MAX_PROCESSORS; ++i)
        physicalFromLogical[static_cast<size_t>(i)] = static_cast<int16_t>(detected.getPhysicalFromLogical(i));

    const int maxPackages = logicalPerPhysical > 0 ? numAvailableToProcess / logicalPerPhysical : 0;

    // Automatic choice: processors in ascending order, within the package limit.
    processorsToUse = 0;
    std::vector<int> chosen;
    {
        PackageBudget budget(physicalFromLogical, maxPackages);
        for (int p = 0; p < MAX_PROCESSORS; ++p) {
            if (!bitSet(availableForVornix, p) || !budget.admit(p)) continue;
            processorsToUse |= 1ull << p;
            chosen.push_back(p);
        }
    }

    // Default assignments come from the automatic choice.
    for (int d = 0; d < MAX_DATABASES; ++d) {
        threadCount[d] = 0;
        for (int t = 0; t < MAX_THREADS; ++t)
            threadProcessor[d][t] =
                chosen.empty() ? 0 : static_cast<int16_t>(chosen[static_cast<size_t>(t) % chosen.size()]);
    }

    const qv_processoroptions* section = config.getProcessors();

    // ProcessorSet narrows the processors to use when every one it names is available.
    {
        PackageBudget budget(physicalFromLogical, maxPackages);
        bool unusable = false;
        uint64_t setMask = 0;
        for (int i = 0; i < section->getNumberOfProcessors(); ++i) {
            const int p = section->getProcessor(i);
            if (!bitSet(availableForVornix, p)) {
                ShowError(ERR_SPECIFY_UNAVAILABLE_PROCESSOR, -1, __LINE__, __FILE__, p);
                unusable = true;
                continue;
            }
            if (budget.admit(p)) setMask |= 1ull << p;
        }
        if (!unusable && setMask != 0) processorsToUse = setMask;
    }

    // Per-database processor lists.
    const qv_databases* databases = config.getDatabases();
    for (int i = 0; i < section->getNumberOfDatabases(); ++i) {
        const qv_dbprocessors* entry = section->getDatabase(i);
        if (!entry) continue;
        const std::string name = entry->getName();
        const int d = databases->findDatabase(name.c_str());
        if (d < 0 || d >= MAX_DATABASES) continue;
        const int threads = std::min(entry->getNumberOfThreads(), static_cast<int>(MAX_THREADS));
        for (int t = 0; t < threads; ++t) {
            const int p = entry->getThreadProcessorID(t);
            if (bitSet(processorsToUse, p)) {
                threadProcessor[d][t] = static_cast<int16_t>(p);
                ++threadCount[d];
            } else {
                ShowError(ERR_PROCESSOR_NOT_IN_SET, -1, __LINE__, __FILE__, p, name.c_str());
            }
        }
    }
}

int QUELTO_PROCESSORS::getProcessorNumForDb(int database, int thread) const {
    if (database < 0 || database >= MAX_DATABASES || thread < 0 || thread >= MAX_THREADS) return -1;
    if (threadCount[database] == 0) return -1;
    return threadProcessor[database][thread];
}

void QUELTO_PROCESSORS::setProcessAffinity() const {}
