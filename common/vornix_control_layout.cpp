// Bounded, alignment-safe access to the fields of the shared control file.
#include "vornix_control_layout.h"

#include <cstring>

namespace kelvrida_internal {

namespace {

// Turns positions in the shared control file into block and entry addresses and moves single
// fields in and out of them. Integers are kept in little-endian byte order and pass through byte
// arrays, so reading them depends neither on the host's byte order nor on a field's alignment.
// Indexes and offsets are not checked here: a caller takes the block count from blocksInFile and
// keeps entry numbers below entriesPerBlock.
uint32_t fromLittleEndian32(const unsigned char* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void toLittleEndian32(uint32_t v, unsigned char* b) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::size_t vornix_control_layout::blocksInFile(std::size_t fileSize) {
    // An incomplete block at the end of the file is not counted: with two and a half blocks of
    // data the division gives 2.
    std::size_t n = fileSize / blockSize;
    return n < maxBlocks ? n : maxBlocks;
}

char* vornix_control_layout::blockAt(char* base, std::size_t block) { return base + block * blockSize; }

char* vornix_control_layout::entryAt(char* block, std::size_t entry) {
    return block + firstEntryOffset + entry * entrySize;
}

bool vornix_control_layout::isBlockInUse(const char* block) { return block[inUseOffset] != 0; }

void vornix_control_layout::setBlockInUse(char* block, bool inUse) { block[inUseOffset] = inUse ? 1 : 0; }

int32_t vornix_control_layout::readInt32(const char* entry, std::size_t fieldOffset) {
    unsigned char b[4];
    std::memcpy(b, entry + fieldOffset, sizeof b);
    uint32_t u = fromLittleEndian32(b);
    int32_t v;
    // Copying the bits brings negative values back unchanged, without converting an out-of-range
    // unsigned number.
    std::memcpy(&v, &u, sizeof v);
    return v;
}

uint64_t vornix_control_layout::readTaskID(const char* entry) {
    unsigned char b[8];
    std::memcpy(b, entry + taskIdOffset, sizeof b);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

std::string vornix_control_layout::readResultsName(const char* entry) {
    const char* p = entry + resultsNameOffset;
    // A name that fills the field has no NUL, so the search stops at the field's width and n
    // becomes that width.
    const void* end = std::memchr(p, 0, resultsNameWidth);
    std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : resultsNameWidth;
    return std::string(p, n);
}

void vornix_control_layout::storeInt32(char* entry, std::size_t fieldOffset, int32_t value) {
    uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    unsigned char b[4];
    toLittleEndian32(u, b);
    // word holds the bytes in file order, so a native store of it leaves little-endian bytes on
    // any host.
    uint32_t word;
    std::memcpy(&word, b, sizeof word);
    char* p = entry + fieldOffset;
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(uint32_t) == 0) {
        // The searches read this word on their own schedule: one whole store.
        __atomic_store_n(reinterpret_cast<uint32_t*>(p), word, __ATOMIC_RELAXED);
    } else {
        std::memcpy(p, &word, sizeof word);
    }
}

void vornix_control_layout::writeTaskID(char* entry, uint64_t taskID) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(taskID >> (8 * i));
    std::memcpy(entry + taskIdOffset, b, sizeof b);
}

void vornix_control_layout::writeResultsName(char* entry, const std::string& name) {
    char* p = entry + resultsNameOffset;
    std::memset(p, 0, resultsNameWidth);
    // At most resultsNameWidth - 1 bytes go into the cleared field, so a longer name is cut and a
    // NUL remains at its end.
    std::size_t n = name.size() < resultsNameWidth - 1 ? name.size() : resultsNameWidth - 1;
    std::memcpy(p, name.data(), n);
}

std::size_t vornix_control_layout::inUseByteAt(std::size_t block) { return block * blockSize + inUseOffset; }

std::size_t vornix_control_layout::entriesAt(std::size_t block) { return block * blockSize + firstEntryOffset; }

std::size_t vornix_control_layout::entryOffsetAt(std::size_t block, std::size_t entry) {
    return entriesAt(block) + entry * entrySize;
}

// entries points at the first entry, the place entriesAt gives, not at the start of the block. If
// an ID occurs twice the lowest index wins; -1 means no match.
long vornix_control_layout::findEntryInBlock(const char* entries, uint64_t taskID) {
    for (std::size_t e = 0; e < entriesPerBlock; ++e) {
        if (readTaskID(entries + e * entrySize) == taskID) return static_cast<long>(e);
    }
    return -1;
}

}  // namespace kelvrida_internal
