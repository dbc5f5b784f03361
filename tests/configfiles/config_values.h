// The values a configuration object holds, as one text: what every section's
// typed fields answer (not the stored lines). Two reads of files that mean
// the same thing give the same text; the save-and-read-again tests and the
// configuration fuzz target compare these texts.
#pragma once

#include <sstream>
#include <string>

#include "qv_datfile.h"
#include "qv_taxonomyrules.h"

namespace configvalues {

// Turns a loaded configuration into text by asking one section after another for its values and
// printing them in a fixed order. Single values go through a macro as name=value lines; lists give
// one line per element, led by a word such as "database" or "cron". The configuration is only
// read. A value whose getter is not called here can differ without the two compared texts showing
// it.
inline std::string valuesOf(const quelto_varnhal::qv_datfile& dat) {
    using namespace quelto_varnhal;
    std::ostringstream out;
// The # operator turns the getter's name into its label, so the label in a line such as
// isEnabled=1 cannot drift from the call. The macro writes to the local stream named out.
#define QV_VALUE(obj, getter) out << #getter << '=' << (obj)->getter() << '\n'

    const qv_vornixoptions* o = dat.getVornixOptions();
    // Printed first because a missing section and one that holds only default values could
    // otherwise give the same lines.
    QV_VALUE(o, isSectionAvailable);
    QV_VALUE(o, isSaveLastQueryAsc);
    QV_VALUE(o, isSaveEveryLastQueryAsc);
    QV_VALUE(o, getLastQueryAscFile);
    QV_VALUE(o, getErrorLogFile);
    QV_VALUE(o, getSearchLogFile);
    QV_VALUE(o, getMonitorLogFile);
    QV_VALUE(o, getInterFileBasePath);
    QV_VALUE(o, getVornixCmdLine);
    QV_VALUE(o, getVornixControlFile);
    QV_VALUE(o, getVornNodeCtrlFile);
    QV_VALUE(o, getVornixJobIdFile);
    QV_VALUE(o, getUniqueJobStartNumber);
    QV_VALUE(o, getMassDecimalPlaces);
    QV_VALUE(o, isEmailUsersEnabled);
    QV_VALUE(o, getMailTransport);
    QV_VALUE(o, getSendmailPath);
    QV_VALUE(o, getUnixWebUserGroup);
    QV_VALUE(o, getMaxSequenceLen);
    QV_VALUE(o, getMaxConcurrentSearches);
    QV_VALUE(o, getCentroidWidth);
    QV_VALUE(o, getMaxDescriptionLen);
    QV_VALUE(o, getVmemory);
    QV_VALUE(o, getProxyServer);
    QV_VALUE(o, getMaxQueries);
    QV_VALUE(o, isShowSubsets);
    QV_VALUE(o, getScoreThresholdForAuto);
    QV_VALUE(o, getProteinsInResultsFile);
    QV_VALUE(o, getSplitNumberOfQueries);
    QV_VALUE(o, getICATFilter);
    QV_VALUE(o, getUnixDirPerm);
    QV_VALUE(o, isUnixDirPermDefined);
    QV_VALUE(o, getMudpit);
    QV_VALUE(o, getAutoSelectCharge);
    QV_VALUE(o, getMinPepLenInSearch);
    QV_VALUE(o, getNumberOfReportNumberChoices);
    QV_VALUE(o, getNumberOfIgnoreDupeAccessions);
    QV_VALUE(o, getPrecursorCutOutLowerLimit);
    QV_VALUE(o, getPrecursorCutOutUpperLimit);

    const qv_clusterparams* c = dat.getClusterParams();
    QV_VALUE(c, isSectionAvailable);
    QV_VALUE(c, isEnabled);
    QV_VALUE(c, getDefaultNodeHomeDir);
    QV_VALUE(c, getDefaultPort);
    QV_VALUE(c, getVornixNodeScript);
    QV_VALUE(c, getThisSubClusterID);
    QV_VALUE(c, getIPCTimeout);
    QV_VALUE(c, getIPCLogging);
    QV_VALUE(c, getIPCLogfile);
    QV_VALUE(c, getCheckNodesAliveFreq);
    QV_VALUE(c, getNumberOfSubClusters);
    // A section without sub-clusters still has its default entry, so it prints "subcluster 0 0"
    // rather than nothing.
    for (int i = 0; i < c->getNumberOfSubClusters(); ++i)
        out << "subcluster " << c->getSubClusterID(i) << ' ' << c->getSubClusterMaxCPU(i) << '\n';

    const qv_databases* dbs = dat.getDatabases();
    QV_VALUE(dbs, isSectionAvailable);
    for (int i = 0; i < dbs->getNumberOfDatabases(); ++i) {
        const qv_databaseoptions* db = dbs->getDatabase(i);
        // Typed fields and getStringValue share one line, so a difference in either shows up at
        // the same database.
        out << "database " << db->isActive() << ' ' << db->getName() << ' ' << db->getPath() << ' '
            << db->getNumberOfThreads() << ' ' << db->getStringValue() << '\n';
    }

    const qv_parseoptions* parse = dat.getParseOptions();
    QV_VALUE(parse, isSectionAvailable);
    for (int n = 0; n < parse->getNumberOfParseRules(); ++n) {
        const qv_parserule* rule = parse->getParseRule(n);
        // The number is printed because unavailable rules are skipped: rules 1 and 3 alone must
        // not look like 1 and 2.
        if (rule->isAvailable()) out << "rule " << n << ' ' << rule->getRuleStr() << '\n';
    }

    const qv_wwwoptions* www = dat.getWWWOptions();
    QV_VALUE(www, isSectionAvailable);
    for (int i = 0; i < www->getNumberOfEntries(); ++i)
        out << "www " << www->getEntry(i)->getStringName() << ' ' << www->getEntry(i)->getStringValue() << '\n';

    const qv_processoroptions* cpus = dat.getProcessors();
    QV_VALUE(cpus, isSectionAvailable);
    for (int i = 0; i < cpus->getNumberOfProcessors(); ++i) out << "cpu " << cpus->getProcessor(i) << '\n';
    // The label differs from "cpu" above by one letter: these lines hold the databases of this
    // section, not its processors.
    for (int i = 0; i < cpus->getNumberOfDatabases(); ++i)
        out << "cpus " << cpus->getDatabase(i)->getName() << ' ' << cpus->getDatabase(i)->getStringValue() << '\n';

    const qv_cronoptions* cron = dat.getCronOptions();
    QV_VALUE(cron, isSectionAvailable);
    QV_VALUE(cron, isCronEnabled);
    for (int i = 0; i < cron->getNumberOfCronJobs(); ++i)
        out << "cron " << cron->getCronJob(i)->getStringValue() << '\n';

    // The upper bound itself is included. A number without rules gives no line, and the printed
    // number keeps the others apart.
    for (int n = 0; n <= dat.getMaxTaxonomyRules(); ++n) {
        const qv_taxonomyrules* tax = dat.getTaxonomyRules(n);
        if (tax == nullptr) continue;
        out << "taxonomy " << n << '\n';
        QV_VALUE(tax, isEnabled);
        QV_VALUE(tax, getIdentifier);
        QV_VALUE(tax, getErrorLevel);
        QV_VALUE(tax, isFromRefFile);
        QV_VALUE(tax, getDBLevelTaxId);
        QV_VALUE(tax, isDBLevelTaxId);
        QV_VALUE(tax, getQuickRefSearch);
        QV_VALUE(tax, getNumberOfSpeciesFiles);
        QV_VALUE(tax, getNumberOfNodesFiles);
        QV_VALUE(tax, getNumberOfPrefixRemoves);
        // The cast makes the stream print a number; a char streamed as it is would put the
        // separator itself into the text.
        out << "getDescriptionLineSep=" << static_cast<int>(tax->getDescriptionLineSep()) << '\n';
    }
#undef QV_VALUE
    return out.str();
}

}  // namespace configvalues
