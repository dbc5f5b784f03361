// Fuzz target: the results file. The input is read as a results file (either
// layout); when it is valid, the peptide summary and the protein summary are
// built and walked, and the XML export is written, which must be a
// well-formed document (checked with Xerces) whenever it is not the
// plain-text error answer.
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "fuzz_tree.h"
#include "qv_peptidesummary.h"
#include "qv_protein.h"
#include "qv_proteinsummary.h"
#include "qv_vornixresfile.h"
#include "vantolier_export.h"

using namespace quelto_varnhal;
namespace xc = XERCES_CPP_NAMESPACE;

namespace {

// Relative to bin/, which FuzzTree makes the working directory, so this is the same file the
// target writes as "data/F1.dat".
const char kResults[] = "../data/F1.dat";

// Xerces is set up once per process, on the first document checked, and shut down at exit; later
// calls return at the flag.
void startXerces() {
    static bool started = false;
    if (started) return;
    xc::XMLPlatformUtils::Initialize();
    atexit([] { xc::XMLPlatformUtils::Terminate(); });
    started = true;
}

// Counts fatal errors; no DTD or schema is loaded, only well-formedness.
class WellFormedCheck : public xc::DefaultHandler {
public:
    // The base class throws here; counting instead lets parse() return, and wellFormed() then
    // reads the count.
    void fatalError(const xc::SAXParseException&) override { ++errors; }
    void error(const xc::SAXParseException&) override {}
    void warning(const xc::SAXParseException&) override {}
    int errors = 0;
};

bool wellFormed(const std::string& document) {
    startXerces();
    xc::SAX2XMLReader* reader = xc::XMLReaderFactory::createXMLReader();
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xc::XMLUni::fgXercesSchema, false);
    WellFormedCheck check;
    reader->setContentHandler(&check);
    reader->setErrorHandler(&check);
    bool ok = true;
    try {
        // The source reads the document's own bytes without a copy, so the string has to outlive
        // the parse.
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(document.data()), document.size(), "export");
        reader->parse(source);
        ok = check.errors == 0;
    } catch (...) {
        // An exception of any type counts as a document that is not well-formed.
        ok = false;
    }
    delete reader;
    return ok;
}

// What the export writes to standard output.
std::string exportText(const char* reportTop) {
    const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
    // Text still buffered must leave before descriptor 1 is switched, or it would end up at the
    // head of the export.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* out = fopen(tree.path("data/export.xml").c_str(), "wb");
    if (saved < 0 || out == nullptr || dup2(fileno(out), STDOUT_FILENO) < 0)
        qvfuzz::FuzzTree::fail("cannot capture", "stdout");
    // Descriptor 1 is a duplicate by now, so closing the stream leaves the capture file open for
    // the export.
    fclose(out);
    OutputVantolierResult(kResults, reportTop);
    // Flushed before the old descriptor returns; otherwise the tail of the export would miss the
    // file that is read back below.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return tree.read("data/export.xml");
}

// Hits are numbered from 1, and at most 200 are visited to bound the time of a run. The getters
// are called only to run their code.
void walk(qv_vornixresults& summary) {
    const int hits = summary.getNumberOfHits();
    for (int h = 1; h <= hits && h <= 200; ++h) {
        qv_protein* hit = summary.getHit(h);
        if (hit == nullptr) continue;
        hit->getAccession();
        hit->getScore();
        hit->getNumPeptides();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
    tree.write("data/F1.dat", std::string(reinterpret_cast<const char*>(data), size));
    tree.write("logs/errorlog.txt", "");
    {
        // The block ends before the export: standard output is restored and the results file
        // object destroyed before exportText() does its own redirection.
        qvfuzz::QuietStdout quiet;
        qv_vornixresfile file(kResults, 0, "");
        if (!file.isValid()) return 0;
        {
            qv_peptidesummary peptides(file, 0, 0.0, 50, nullptr, 0.0, 0, nullptr);
            walk(peptides);
        }
        {
            qv_proteinsummary proteins(file, qv_vornixresults::RESFLAG_GROUP_PROTEINS, 0.0, 50, nullptr, nullptr);
            walk(proteins);
        }
    }
    // The input's length picks the report size, so a replay takes the same path: 10 bytes give
    // "AUTO", 11 give "FILE".
    const std::string document = exportText(size % 2 == 0 ? "AUTO" : "FILE");
    // 24 is the length of the literal; a shorter document, even an empty one, compares unequal and
    // goes on to the parser.
    if (document.compare(0, 24, "content-type: text/plain") == 0) return 0;
    if (!wellFormed(document)) {
        fprintf(stderr, "the XML export is not well-formed:\n%s\n", document.c_str());
        abort();
    }
    return 0;
}
