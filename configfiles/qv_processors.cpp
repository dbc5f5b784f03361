// Processor detection: counts the processors, finds hyper-threading and the
// package of each logical processor, and decides which processors the server
// may use; the common runtime's processor allocation reads the result.
#include "qv_processors.h"

#include <ctime>
#include <string>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QV_HAVE_CPUID 1
#endif

namespace {

// Also the width of the 64-bit mask in checkProcessorsAvailable, where a shift by 64 or more would
// be undefined.
const int kMaxDescribed = 64;
// Has the odd bits 1, 3, 5 up to 31 set, which marks every second logical processor of the first
// 32.
const uint64_t kSecondSiblingsMask = 0xAAAAAAAAull;
// Bit 28 of EDX from CPUID leaf 1.
const unsigned int kHyperThreadingBit = 0x10000000u;

struct cpuid_regs {
    unsigned int eax, ebx, ecx, edx;
};

// Leaf `leaf` of CPUID; false on a processor without the instruction.
bool readCpuid(unsigned int leaf, cpuid_regs& r) {
#ifdef QV_HAVE_CPUID
    return __get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx) != 0;
#else
    (void)leaf;
    (void)r;
    return false;
#endif
}

int sysconfConfigured() { return static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)); }
int sysconfOnline() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

// The real system's functions. The last value is the time limit of the probe in seconds.
const kelvrida_internal::processor_platform kDefaultPlatform = {
    sysconfConfigured, sysconfOnline, ::HTSupported, ::getNumLogicalPerPhysical, ::getAPIC_ID, 60.0};

// Only the pointer is kept, so a platform passed to setProcessorPlatform must outlive its use.
const kelvrida_internal::processor_platform* g_platform = &kDefaultPlatform;

// Number of low APIC-identifier bits that number the logical processors of a
// package: the smallest s with 2^s not below the per-package count.
unsigned int logicalBitCount(int perPackage) {
    // One logical processor needs 0 bits, two need 1, three or four need 2. The limit of 8 is the
    // width of the identifier.
    unsigned int bits = 0;
    while ((1 << bits) < perPackage && bits < 8) ++bits;
    return bits;
}

// Uses the monotonic clock, so setting the system time can't stretch or cut the probe. The
// nanosecond part may be negative: from 5.9 s to 7.1 s it is 2 - 0.8 = 1.2.
double secondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

// Returns the masked feature bit, not 1, so callers compare it with 0. Every failed condition
// gives 0.
unsigned int HTSupported() {
    cpuid_regs leaf0{}, leaf1{};
    if (!readCpuid(0, leaf0) || !readCpuid(1, leaf1)) return 0;
    char vendor[13];
    // CPUID spreads the vendor name over EBX, EDX and ECX in this order, with the lowest byte of
    // each register first.
    const unsigned int parts[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) vendor[i * 4 + b] = static_cast<char>((parts[i] >> (8 * b)) & 0xFF);
    vendor[12] = '\0';
    const bool pentium4Family = ((leaf1.eax >> 8) & 0xF) == 0xF;
    const bool extendedFamily = ((leaf1.eax >> 20) & 0xF) != 0;
    if ((pentium4Family || extendedFamily) && std::string(vendor) == "GenuineIntel")
        return leaf1.edx & kHyperThreadingBit;
    return 0;
}

// The count is in bits 16 to 23 of EBX. It is what the package reports, not proof that the
// siblings are switched on; that is why getIntelHyperThreadingInfo looks further.
unsigned int getNumLogicalPerPhysical() {
    cpuid_regs leaf1{};
    if (HTSupported() == 0 || !readCpuid(1, leaf1)) return 1;
    return (leaf1.ebx >> 16) & 0xFF;
}

// The identifier is in bits 24 to 31 of EBX and belongs to the processor that runs the calling
// thread at that moment. 0xFF stands for no identifier.
unsigned int getAPIC_ID() {
    cpuid_regs leaf1{};
    if (HTSupported() == 0 || !readCpuid(1, leaf1)) return 0xFF;
    return (leaf1.ebx >> 24) & 0xFF;
}

// Thread entry for runProbe: pthread_create needs a plain function, so the object travels as the
// argument.
void* linuxSpinApic(void* processors) {
    static_cast<quelto_varnhal::qv_processors*>(processors)->spinApic();
    return nullptr;
}

namespace kelvrida_internal {

const processor_platform& currentProcessorPlatform() { return *g_platform; }

void setProcessorPlatform(const processor_platform* platform) { g_platform = platform ? platform : &kDefaultPlatform; }

}  // namespace kelvrida_internal

namespace quelto_varnhal {

// The mutex must exist before defaultValues(), which may start the probe threads that lock it.
// checkProcessorsAvailable() comes last because resetCounts() clears the mask it fills and reads
// the count it needs.
qv_processors::qv_processors(bool probe, int expectedProcessors)
    : expectedProcessors_(expectedProcessors), probe_(probe) {
    pthread_mutex_init(&probeMutex_, nullptr);
    defaultValues();
    checkProcessorsAvailable();
}

// The copy gets its own mutex and takes over the results without probing again. Errors are not
// copied.
qv_processors::qv_processors(const qv_processors& other) : qv_errors() {
    pthread_mutex_init(&probeMutex_, nullptr);
    copyFrom(&other);
}

qv_processors::~qv_processors() { pthread_mutex_destroy(&probeMutex_); }

qv_processors& qv_processors::operator=(const qv_processors& other) {
    if (this != &other) copyFrom(&other);
    return *this;
}

void qv_processors::copyFrom(const qv_processors* src) {
    numOnSystem_ = src->numOnSystem_;
    numPhysicalOnSystem_ = src->numPhysicalOnSystem_;
    numAvailableToProcess_ = src->numAvailableToProcess_;
    processAffinitySupported_ = src->processAffinitySupported_;
    useProcessesNotThreads_ = src->useProcessesNotThreads_;
    availableForVornix_ = src->availableForVornix_;
    hyperThreadingState_ = src->hyperThreadingState_;
    logicalPerPhysical_ = src->logicalPerPhysical_;
    physicalFromLogical_ = src->physicalFromLogical_;
    hyperThreadedMask_ = src->hyperThreadedMask_;
    expectedProcessors_ = src->expectedProcessors_;
    probe_ = src->probe_;
    apicIds_ = src->apicIds_;
}

// Sets the state of a machine without hyper-threading, one logical processor per package;
// getIntelHyperThreadingInfo then changes what it finds different.
void qv_processors::resetCounts() {
    clearAllErrors();
    physicalFromLogical_.assign(kMaxDescribed, -1);
    const auto& platform = kelvrida_internal::currentProcessorPlatform();
    numOnSystem_ = platform.configuredProcessors();
    numAvailableToProcess_ = platform.onlineProcessors();
    numPhysicalOnSystem_ = numOnSystem_;
    processAffinitySupported_ = false;
    useProcessesNotThreads_ = false;
    hyperThreadingState_ = HT_STATE_NOT_CAPABLE;
    logicalPerPhysical_ = 1;
    availableForVornix_ = 0;
    hyperThreadedMask_ = 0;
}

// Detects anew, which may run the probe. The mask of usable processors stays 0 until
// checkProcessorsAvailable() is called.
void qv_processors::defaultValues() {
    resetCounts();
    getIntelHyperThreadingInfo();
}

// Returns -1 for a number outside the table and for an entry that detection has not filled.
int qv_processors::getPhysicalFromLogical(int logical) const {
    if (logical < 0 || logical >= kMaxDescribed || static_cast<size_t>(logical) >= physicalFromLogical_.size())
        return -1;
    return physicalFromLogical_[static_cast<size_t>(logical)];
}

// An exception from the platform's function counts as not supported.
bool qv_processors::HTSupported() const {
    try {
        return kelvrida_internal::currentProcessorPlatform().htSupported() != 0;
    } catch (...) {
        return false;
    }
}

void qv_processors::setNumLogicalPerPhysical() {
    logicalPerPhysical_ = static_cast<int>(kelvrida_internal::currentProcessorPlatform().logicalPerPhysical());
}

// Splits the identifier using logicalPerPhysical_, which must be set first. With two per package,
// identifier 5 gives logical 1 and physical 2.
unsigned int qv_processors::GetAPIC_ID(unsigned char& logical, unsigned char& physical) const {
    const unsigned int id = kelvrida_internal::currentProcessorPlatform().apicId();
    const unsigned int logicalBits = logicalBitCount(logicalPerPhysical_);
    const unsigned int logicalMask = (1u << logicalBits) - 1u;
    logical = static_cast<unsigned char>(id & logicalMask);
    physical = static_cast<unsigned char>((id & 0xFF) >> logicalBits);
    return id;
}

// Starts one thread per configured processor so that they spread over the machine. A thread that
// can't be created is left out, and the others still probe.
void qv_processors::runProbe() {
    std::vector<pthread_t> threads;
    for (int i = 0; i < numOnSystem_; ++i) {
        pthread_t t;
        if (pthread_create(&t, nullptr, linuxSpinApic, this) == 0) threads.push_back(t);
    }
    // After the joins no thread writes to apicIds_ any more, so the caller reads it without the
    // mutex.
    for (pthread_t t : threads) pthread_join(t, nullptr);
}

// Collects distinct identifiers until a second sibling shows up, there are more identifiers than
// packages, or the time is over. All probe threads share apicIds_ under probeMutex_.
void qv_processors::spinApic() {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double limit = kelvrida_internal::currentProcessorPlatform().probeSeconds;
    const int perPackage = logicalPerPhysical_ > 0 ? logicalPerPhysical_ : 1;
    while (secondsSince(start) < limit) {
        pthread_mutex_lock(&probeMutex_);
        // With 4 processors and two per package, a third identifier ends the search, since 3 > 4 /
        // 2.
        const bool enough = static_cast<int>(apicIds_.size()) > numOnSystem_ / perPackage;
        pthread_mutex_unlock(&probeMutex_);
        if (enough || logicalSeen_.load()) break;
        // Lets other threads run, which gives the scheduler an occasion to place this one on
        // another processor.
        sched_yield();
        pthread_mutex_lock(&probeMutex_);
        unsigned char logical = 0, physical = 0;
        const unsigned char id = static_cast<unsigned char>(GetAPIC_ID(logical, physical) & 0xFF);
        const unsigned int logicalMask = (1u << logicalBitCount(perPackage)) - 1u;
        bool known = false;
        for (unsigned char seen : apicIds_) {
            // Nonzero low bits mean a logical processor other than the first of its package is
            // running. Only listed identifiers are tested, so a new one counts from the next pass
            // on.
            if ((seen & logicalMask) != 0) logicalSeen_.store(true);
            if (seen == id) known = true;
        }
        if (!known) apicIds_.push_back(id);
        pthread_mutex_unlock(&probeMutex_);
    }
}

// Decides the state from three facts: the feature bit, the reported count per package, and whether
// second siblings were seen.
void qv_processors::getIntelHyperThreadingInfo() {
    if (!HTSupported()) {
        hyperThreadingState_ = HT_STATE_NOT_CAPABLE;
        return;
    }
    setNumLogicalPerPhysical();
    const int cpuidCount = logicalPerPhysical_;
    bool ok = true, found = false;
    if (cpuidCount > 0) {
        apicIds_.clear();
        // A result left from an earlier run would make the probe threads stop at once.
        logicalSeen_.store(false);
        if (!probe_) {
            // Without the probe, more configured processors than expected is taken as the sign of
            // siblings: 4 expected and 8 configured means found.
            found = expectedProcessors_ < numOnSystem_;
        } else {
            runProbe();
            found = logicalSeen_.load();
            // With 4 processors and two per package, three identifiers and no sibling show
            // separate packages, as 2 < 3. Two identifiers prove nothing, and the state becomes
            // HT_STATE_CANNOT_DETECT.
            if (!found) ok = numOnSystem_ / cpuidCount < static_cast<int>(apicIds_.size());
        }
        if (found) hyperThreadedMask_ = kSecondSiblingsMask;
        for (int i = 0; i < numOnSystem_ && i < kMaxDescribed; ++i)
            physicalFromLogical_[static_cast<size_t>(i)] = static_cast<int16_t>(i / cpuidCount);
    }
    if (logicalPerPhysical_ == 1) {
        hyperThreadingState_ = HT_STATE_DISABLED;
    } else if (!found) {
        hyperThreadingState_ = ok ? HT_STATE_SUPPORTED_NOT_ENABLED : HT_STATE_CANNOT_DETECT;
        // Siblings that are not in use must not divide the processor count, so each processor
        // counts as a package.
        logicalPerPhysical_ = 1;
    } else {
        // 8 configured processors with two per package give 4 physical ones.
        numPhysicalOnSystem_ = numOnSystem_ / logicalPerPhysical_;
        hyperThreadingState_ = HT_STATE_ENABLED;
    }
}

// Sets one bit per online processor from bit 0 up: 4 processors give 0xF. Processors beyond the
// 64th have no bit.
void qv_processors::checkProcessorsAvailable() {
    availableForVornix_ = 0;
    const int n = numAvailableToProcess_ < kMaxDescribed ? numAvailableToProcess_ : kMaxDescribed;
    for (int i = 0; i < n; ++i) availableForVornix_ |= (1ull << i);
}

}  // namespace quelto_varnhal
