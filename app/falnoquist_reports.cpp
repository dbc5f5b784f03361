// The usage text and the reports of the results commands.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "falnoquist_answer.h"
#include "falnoquist_reports.h"
#include "lib_startup.h"
#include "posix_io.h"
#include "qv_datfile.h"
#include "qv_peptide.h"
#include "qv_peptidesummary.h"
#include "qv_protein.h"
#include "qv_proteinsummary.h"
#include "qv_searchparams.h"
#include "qv_vornixoptions.h"
#include "qv_vornixresfile.h"
#include "qv_vornixresults.h"
#include "results_numbers.h"
#include "vantolier_export.h"

using quelto_varnhal::qv_datfile;
using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_peptidesummary;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_proteinsummary;
using quelto_varnhal::qv_vornixoptions;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;

namespace {

const char* const kUsageLines[] = {
    "Version " QV_VERSION_TEXT,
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

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text between the double quotes after name= in a "Content-Type:" line;
// false when there is none.
bool sectionName(std::string_view line, std::string_view& name) {
    const std::size_t at = line.find("name=\"");
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + 6;
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) return false;
    name = line.substr(start, end - start);
    return true;
}

// A text as a C string sees it: up to its first NUL.
std::string_view upToNul(std::string_view text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul == nullptr ? text
                          : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

void writeText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

const std::size_t kReadBlock = 128 * 1024;

// The results file a task record names, opened for reading only when it is a
// regular file (a link to one is followed): a FIFO or a device is refused
// before anything waits on it. -1 when it is missing, unreadable or not a
// regular file.
int openResultsFile(const char* path) {
    kelvrida_internal::OpenExpectation expect;
    expect.kind = kelvrida_internal::FileKind::regular;
    expect.access = kelvrida_internal::FileAccess::read;
    expect.followFinalLink = true;
    return kelvrida_internal::openExpected(path, expect).fd;
}

// Hands each line of the file to `take`, without its LF; a last line without
// LF counts when it is not empty. Lines are seen in the read buffer itself;
// only a line that runs over the end of a read is put together in a second,
// reused buffer. A failed read ends the file.
template <typename Take>
void forEachLine(int fd, Take take) {
    std::vector<char> buf(kReadBlock);
    std::string carried;
    ssize_t n;
    while ((n = kelvrida_internal::readFull(fd, buf.data(), buf.size())) > 0) {
        const char* p = buf.data();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (nl == nullptr) {
                carried.append(p, end);
                break;
            }
            if (carried.empty()) {
                take(std::string_view(p, static_cast<std::size_t>(nl - p)));
            } else {
                carried.append(p, nl);
                take(std::string_view(carried));
                carried.clear();
            }
            p = nl + 1;
        }
    }
    if (!carried.empty()) take(std::string_view(carried));
}

}  // namespace

void printUsage() {
    flushAnswers();
    for (const char* line : kUsageLines) std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

void outputMimeFile(const char* path) {
    const int fd = openResultsFile(path);
    if (fd < 0) {
        answer(kNoResultsFile);
        return;
    }
    std::vector<char> buf(kReadBlock);
    ssize_t n;
    while ((n = kelvrida_internal::readFull(fd, buf.data(), buf.size())) > 0) {
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), stdout) != static_cast<std::size_t>(n)) break;
    }
    kelvrida_internal::closeFile(fd);
    std::fflush(stdout);
}

void outputIniFile(const char* path) {
    const int fd = openResultsFile(path);
    if (fd < 0) {
        answer(kNoResultsFile);
        return;
    }
    int skipped = 0;
    forEachLine(fd, [&skipped](std::string_view line) {
        if (skipped < 3) {
            ++skipped;
            return;
        }
        // Lines end in LF or CR LF; a line of only CR is an empty line. A
        // line is written as a C string: up to a NUL it may hold.
        const bool empty = line.empty() || line == "\r";
        if (startsWith(line, "Content-Type:")) {
            std::string_view name;
            if (sectionName(line, name)) {
                std::fputc('[', stdout);
                writeText(upToNul(name));
                std::fputs("]\n", stdout);
            }
        } else if (!empty && !startsWith(line, "--")) {
            writeText(upToNul(line));
            std::fputc('\n', stdout);
        }
    });
    kelvrida_internal::closeFile(fd);
    std::fflush(stdout);
}

namespace {

const char kKeepAliveText[] = "<!-- %d seconds -->\n";
// Significance of the report's thresholds: one chance in 20.
const double kOneInTwenty = 20.0;
const int kProteinReportHits = 50;

// Numbers in the stream's default form: integers in decimal, reals in
// general notation with six significant digits and a '.' whatever the
// process locale.
std::string numberText(int value) { return std::to_string(value); }

std::string numberText(double value) {
    char text[kelvrida_internal::kGeneralNumberRoom];
    return std::string(text, kelvrida_internal::formatResultsGeneral(value, text));
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The peptide summary settings of the configuration file.
struct summarySettings {
    unsigned int flags = qv_vornixresults::RESFLAG_GROUP_PROTEINS;
    double ignoreIonsScoreBelow = 0.0;
    int minPepLenInPepSummary = 0;
};

// Reads the configuration file (waiting up to 10 s for it); its Options and
// Cluster sections become the process-wide settings, also when the read
// failed. Only a valid file changes the summary settings.
summarySettings readSummarySettings(int numQueries) {
    summarySettings settings;
    qv_datfile config;
    config.setFindFileTimeout(10);
    config.read_file();
    reinitOptionsAndParams(config.getVornixOptions(), config.getClusterParams());
    if (config.isValid()) {
        const qv_vornixoptions* options = config.getVornixOptions();
        if (numQueries > options->getMudpit())
            settings.flags = qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_MUDPIT_SCORE;
        settings.ignoreIonsScoreBelow = options->getIgnoreIonsScoreBelow();
        settings.minPepLenInPepSummary = options->getMinPepLenInPepSummary();
    }
    return settings;
}

std::unique_ptr<qv_vornixresults> peptideSummary(qv_vornixresfile& file, const summarySettings& settings) {
    return std::unique_ptr<qv_vornixresults>(new qv_peptidesummary(
        file, settings.flags, 0.0, 1, nullptr, settings.ignoreIonsScoreBelow, settings.minPepLenInPepSummary, nullptr));
}

std::unique_ptr<qv_vornixresults> proteinSummary(qv_vornixresfile& file) {
    return std::unique_ptr<qv_vornixresults>(new qv_proteinsummary(
        file, qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_PROTEIN_SUMMARY, 0.0,
        kProteinReportHits, nullptr, nullptr));
}

void reportHits(const qv_vornixresults& summary, const std::string& reptype) {
    answer("num_hits=" + numberText(summary.getNumberOfHits()));
    if (const qv_protein* hit = summary.getHit(1)) {
        const std::string accession = hit->getAccession();
        answer("h1=" + accession + "," + numberText(hit->getScore()) + ",1.00," +
               numberText(summary.getProteinMass(accession.c_str())));
        answer("h1_text=" + summary.getProteinDescription(accession.c_str()));
    }
    answer("reptype=" + reptype);
    answer("sigscoreprot=" + numberText(summary.getProteinThreshold(kOneInTwenty)));
}

void reportQueries(qv_vornixresfile& file, const qv_vornixresults& summary, bool msms) {
    const int queries = file.getNumQueries();
    for (int q = 1; q <= queries; ++q) {
        answer("ionquery" + numberText(q) + "=" + file.getRepeatSearchString(q));
        // The rank-1 score as the pointer form of getPeptide gives it, without
        // making a match object for each query.
        qv_vornixresults::matchFacts rank1;
        if (msms && summary.getPeptideFactsBesidesMasses(q, 1, rank1)) {
            answer("score" + numberText(q) + "=" + numberText(rank1.ionsScore));
            answer("sigscore" + numberText(q) + "=" + numberText(summary.getPeptideIdentityThreshold(q, kOneInTwenty)));
        }
    }
}

}  // namespace

void outputSkelvaGetInfo(const char* path) {
    qv_vornixresfile file(path, 0, kKeepAliveText);
    if (file.isValid() && file.getSearchParams() != nullptr) {
        const std::string reptype = lowerCase(file.getSearchParams()->getREPTYPE());
        answer(std::string("file=") + path);
        answer("release=" + file.getRelease());
        answer("queries=" + numberText(file.getNumQueries()));
        const summarySettings settings = readSummarySettings(file.getNumQueries());
        const bool msms = file.anyMSMS();
        const bool peptideReport = reptype == "peptide";
        std::unique_ptr<qv_vornixresults> summary =
            peptideReport && msms ? peptideSummary(file, settings) : proteinSummary(file);
        reportHits(*summary, reptype);
        if (msms && !peptideReport) {
            summary.reset();
            summary = peptideSummary(file, summarySettings());
        }
        reportQueries(file, *summary, msms);
        answer(std::string("selectpeptides=") + (msms ? "1" : "0"));
        summary.reset();
    }
    if (file.getNumberOfErrors() != 0) answer("error=" + file.getLastErrorString());
}

void outputXmlResults(const char* path, const std::string& reportTop) {
    quelto_varnhal::OutputVantolierResult(path, reportTop.c_str());
}
