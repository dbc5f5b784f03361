// Output functions of qv-falnoquist: the usage text and the reports of the
// results commands.
#pragma once

#include <string>

// The usage text, on the error stream.
void printUsage();

// Copies the results file to standard output unchanged (MIME layout); a file
// that cannot be opened prints "falnoquist-error=8".
void outputMimeFile(const char* path);

// Prints the results file as INI text: the first three lines skipped, a
// "Content-Type:" line as "[<name>]", MIME boundaries and empty lines left
// out; a file that cannot be opened prints "falnoquist-error=8".
void outputIniFile(const char* path);

// The plain report of --results and the XML export of --xmlresults.
void outputSkelvaGetInfo(const char* path);
void outputXmlResults(const char* path, const std::string& reportTop);
