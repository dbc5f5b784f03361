// The usage text and the reports of the results commands.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "falnoquist_reports.h"

namespace {

const char* const kUsageLines[] = {
    "Version 2.1.0",
    "",
    "Usage: qv-falnoquist.exe --status            --taskID <uniqueID>",
    "       qv-falnoquist.exe --result_file_name  --taskID <uniqueID>",
    "       qv-falnoquist.exe --result_file_mime  --taskID <uniqueID>",
    "       qv-falnoquist.exe --result_file_ini   --taskID <uniqueID>",
    "       qv-falnoquist.exe --results           --taskID <uniqueID>",
    "       qv-falnoquist.exe --xmlresults        --taskID <uniqueID> --reporttop [FILE|AUTO|num_hits]",
    "       qv-falnoquist.exe --create_task_id",
    "       qv-falnoquist.exe --vornix_job_number --taskID <uniqueID>",
    "       qv-falnoquist.exe --kill_job          --taskID <uniqueID>",
    "       qv-falnoquist.exe --pause_job         --taskID <uniqueID>",
    "       qv-falnoquist.exe --resume_job        --taskID <uniqueID>",
    "       qv-falnoquist.exe --nice_job          --taskID <uniqueID> --nice <value in range -20 to +20>",
    "       qv-falnoquist.exe --set_to_queued     --taskID <uniqueID>",
    "       qv-falnoquist.exe --version",
    "",
    "       each command also takes optional --sessionID <session number>",
    "",
};

const char* const kNoResultsFile = "falnoquist-error=8";

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The text between the double quotes after name= in a "Content-Type:" line;
// false when there is none.
bool sectionName(const std::string& line, std::string& name) {
    const std::size_t at = line.find("name=\"");
    if (at == std::string::npos) return false;
    const std::size_t start = at + 6;
    const std::size_t end = line.find('"', start);
    if (end == std::string::npos) return false;
    name = line.substr(start, end - start);
    return true;
}

}  // namespace

void answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printUsage() {
    for (const char* line : kUsageLines) std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

void outputMimeFile(const char* path) {
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        answer(kNoResultsFile);
        return;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        if (std::fwrite(buf, 1, n, stdout) != n) break;
    }
    std::fclose(in);
    std::fflush(stdout);
}

void outputIniFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        answer(kNoResultsFile);
        return;
    }
    std::string line;
    for (int skipped = 0; skipped < 3 && std::getline(in, line); ++skipped) {
    }
    while (std::getline(in, line)) {
        // Lines end in LF or CR LF; a line of only CR is an empty line.
        const bool empty = line.empty() || line == "\r";
        if (startsWith(line, "Content-Type:")) {
            std::string name;
            if (sectionName(line, name)) std::printf("[%s]\n", name.c_str());
        } else if (!empty && !startsWith(line, "--")) {
            std::printf("%s\n", line.c_str());
        }
    }
    std::fflush(stdout);
}

// The results file model is not part of this build yet: no results file can
// be read, so both reports give the answer of a file that cannot be read.
void outputSkelvaGetInfo(const char* path) {
    (void)path;
    answer("error=The results file could not be read");
}

void outputXmlResults(const char* path, const std::string& reportTop) {
    (void)path;
    (void)reportTop;
    answer("content-type: text/plain");
    answer("");
    answer("error=FileNotFoundOrInvalid");
}
