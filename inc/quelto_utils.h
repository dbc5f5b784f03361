// Process helpers of the common runtime: memory and disk figures, running a
// program with a time-out, killing, probing and renicing processes,
// detaching as a background process, sleeping, and the accession list
// tokenizer.
#pragma once

#include <string>
#include <vector>

// Six figures in MiB (rounded down), each -1 when unknown.
struct COMPUTER_RESOURCES {
    int totalMemory;
    int memoryNotActive;
    int totalSwap;
    int freeSwap;
    int diskTotal;
    int diskFree;
};

// Fills the record; 0 when both queries worked, -1 when the file-system
// figures could not be read.
int getComputerResources(const char* path, COMPUTER_RESOURCES* resources);

// Removes one trailing "/" or "\".
void removeTrailingSlash(char* path);

// The state value getNextAccession leaves when the list is used up.
char* const ACCESSION_LIST_DONE = reinterpret_cast<char*>(-1);

// The next accession of a blank, tab or comma separated list, or of a list of
// double-quoted accessions; null when there is none. The list is changed in
// place. Start with *state null.
char* getNextAccession(char* list, char** state, bool* quoted);

// Sets the nice value of a process to the negated priority (priority clamped
// to -20..20, the nice value to what Linux allows, -20..19).
bool setJobPriority(int priority, int pid);

// Runs a program (command[0], found like a shell would, without a shell) and
// waits for it, killing and reaping it after timeoutSeconds (0: no limit).
// True when the child ended by itself.
bool systemWithTimeout(const std::vector<std::string>& command, int timeoutSeconds, int* signal, bool* timedOut,
                       int* exitStatus);

bool queltoKillProcess(int pid);
bool isProcessRunning(int pid);
void setUpForUnixDaemonProcess();
void setCurrentProcessToRunOnCPU(int cpu);
int getProcessId();

// Runs a program without a shell and waits for it; its termination status as
// waitpid gives it, or -1 when it could not be run.
int runSystemCommand(const std::vector<std::string>& command);

// Sleeps milliseconds / 1000 whole seconds.
void queltoSleep(unsigned long milliseconds);
