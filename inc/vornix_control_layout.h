// The layout of the shared control file in which the running searches report
// their progress and take their orders, as far as this system reads or writes
// it. The file is a sequence of 47,324-byte blocks (at most 128 are looked
// at); a block is in use when its byte 512 is non-zero and holds 100 entries
// of 444 bytes from offset 2,420. All integers are little-endian.
//
// Fields are read with bounded copies (the 64-bit task ID is not naturally
// aligned); the two fields this system writes, command and priority, are
// naturally aligned 32-bit words written in one store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvrida_internal {

class vornix_control_layout {
public:
    static constexpr std::size_t blockSize = 47324;
    static constexpr std::size_t maxBlocks = 128;
    static constexpr std::size_t inUseOffset = 512;
    static constexpr std::size_t firstEntryOffset = 2420;
    static constexpr std::size_t entriesPerBlock = 100;
    static constexpr std::size_t entrySize = 444;

    // Field offsets within an entry.
    static constexpr std::size_t resultsNameOffset = 238;
    static constexpr std::size_t resultsNameWidth = 110;
    static constexpr std::size_t statusOffset = 348;
    static constexpr std::size_t priorityOffset = 352;
    static constexpr std::size_t percentOffset = 392;
    static constexpr std::size_t commandOffset = 396;
    static constexpr std::size_t taskIdOffset = 420;

    // Values of the command word.
    enum : int32_t { commandRun = 0, commandKill = 1, commandPause = 2 };

    // Number of blocks to visit in a file of this size: whole blocks only,
    // at most maxBlocks.
    static std::size_t blocksInFile(std::size_t fileSize);
    // Start of a block and of an entry within a block (no bounds check:
    // callers stay below blocksInFile and entriesPerBlock).
    static char* blockAt(char* base, std::size_t block);
    static char* entryAt(char* block, std::size_t entry);
    static bool isBlockInUse(const char* block);
    static void setBlockInUse(char* block, bool inUse);

    static int32_t readInt32(const char* entry, std::size_t fieldOffset);
    static uint64_t readTaskID(const char* entry);
    // The zero-ended name, never more than resultsNameWidth bytes.
    static std::string readResultsName(const char* entry);

    // One aligned 32-bit store (no read-modify-write).
    static void storeInt32(char* entry, std::size_t fieldOffset, int32_t value);
    static void writeTaskID(char* entry, uint64_t taskID);
    // Cut to resultsNameWidth - 1 bytes, zero-filled.
    static void writeResultsName(char* entry, const std::string& name);

    // Offsets within the file: a block's in-use byte, the first of its
    // entries, and one entry.
    static std::size_t inUseByteAt(std::size_t block);
    static std::size_t entriesAt(std::size_t block);
    static std::size_t entryOffsetAt(std::size_t block, std::size_t entry);
    // Bytes of a block's entries, from entriesAt(block).
    static constexpr std::size_t entriesLength = entriesPerBlock * entrySize;

    // The first entry among a block's entries (entriesLength bytes read from
    // entriesAt) whose task ID is the given one: its index, or -1.
    static long findEntryInBlock(const char* entries, uint64_t taskID);
};

}  // namespace kelvrida_internal
