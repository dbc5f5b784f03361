// File helpers of the common runtime: streams with an optional report,
// existence and length, directories with all their parents, file times, the
// access rights that let the web server's user share the server's files,
// environment variables in paths, wildcard directory scans, symbolic links,
// blocking byte-range record locks and plain descriptor I/O for large
// sequence files. Failures are reported as numbered messages (sherror.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>

// State of a free directory scan, owned by the caller.
struct QUELTO_FIND_DATA {
    DIR* dir = nullptr;
    char pattern[256] = {0};
};

FILE* open_file(const char* path, const char* mode, bool report);
bool doesFileExist(const char* path);
bool queltoMkdir(const char* path);
time_t getFileModificationTime(const char* path);
bool setFileModificationTime(const char* path, time_t when);
int makeFileReadWriteForOthers(const char* path, int othersWrite, int execute, bool third);
char* expandEnvironmentVbl(const char* input, char* output);

int queltoFindFirst(const char* pathAndPattern, QUELTO_FIND_DATA* state, int* counter, int ignored,
                    const char** foundName);
int queltoFindNext(QUELTO_FIND_DATA* state, int* counter, const char** foundName);
void queltoFindClose(QUELTO_FIND_DATA* state);

int resolveSymbolicLinks(const char* input, char* output, int outputSize);

// Blocking advisory locks on [start, start + length): a write lock when the
// descriptor is open for writing, else a read lock. 0, or -1 on failure.
int lockFile(int fd, int start, int length, bool quiet);
int unlockFile(int fd, int start, int length);

int openFastaDatabase(const char* path, bool forReading);
int readlnFasta(int fd, char* buffer, int size, int* lineEnded, bool skipEmptyLines, int* endOfFile);
int64_t lseekFasta(int fd, int64_t offset, int origin);
int64_t ltellFasta(int fd);
ssize_t readFasta(int fd, void* buffer, size_t count);
bool writeFasta(int fd, const void* buffer, size_t count);
int closeFastaDatabase(int fd);

char* getFullPath(char* output, const char* path, int outputSize);
bool isDirectory(const char* path);
int64_t getFileLength(const char* path);
void setStdInToBinaryMode();
