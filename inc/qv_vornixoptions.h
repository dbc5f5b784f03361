// The Options section of the configuration file: the server's general
// settings (log and data paths, results scripts, mail, user groups and
// permissions, search limits, report defaults and a few lists), each kept as
// a typed field beside the section's own lines.
#pragma once

#include <string>
#include <vector>

#include "qv_blastaccession.h"
#include "qv_customproperty.h"

namespace quelto_varnhal {

// This class is named only as a friend and qv_errs only through pointers, so declarations are
// enough and this header need not include theirs.
class qv_datfile;
class qv_errs;

// The columns of the results review page, in the order of ReviewColWidths.
enum QV_REVIEW_COL : int {
    // The values run on without gaps from 0, so REVIEW_COL_14 is 14 and NUMBER_OF_REVIEW_COLS is
    // 15, the size of the width array. A column inserted in the middle would shift the later ones
    // to other positions of ReviewColWidths and change the meaning of lists already written.
    REVIEW_COL_0 = 0,
    REVIEW_COL_1,
    REVIEW_COL_2,
    REVIEW_COL_3,
    REVIEW_COL_4,
    REVIEW_COL_5,
    REVIEW_COL_6,
    REVIEW_COL_7,
    REVIEW_COL_8,
    REVIEW_COL_9,
    REVIEW_COL_10,
    REVIEW_COL_11,
    REVIEW_COL_12,
    REVIEW_COL_13,
    REVIEW_COL_14,
    NUMBER_OF_REVIEW_COLS
};

// Data flows in two directions. A line read from the file goes through _interpretLine to the typed
// field, and a setter goes from the typed field back to the line. A new setting therefore needs a
// field, a default, a way to be read, a setter that writes its line, and a place in the copy code.
class qv_vornixoptions : public qv_customproperty {
public:
    qv_vornixoptions();
    // Copying is written by hand, so a newly added field is not copied until that code names it.
    qv_vornixoptions(const qv_vornixoptions& src);
    qv_vornixoptions& operator=(const qv_vornixoptions& src);
    virtual ~qv_vornixoptions();

    // Every setting to its default, an empty line store; writes no line.
    virtual void defaultValues();
    void copyFrom(const qv_vornixoptions* src);

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

    // The setters store the value unchecked and mirror it into the line of
    // their key (appending one when there is none).
    bool isSaveLastQueryAsc() const;
    void setSaveLastQueryAsc(bool value);
    bool isSaveEveryLastQueryAsc() const;
    void setSaveEveryLastQueryAsc(bool value);
    // The text getters return by value, so a result stays valid when the setting is changed or the
    // object is destroyed.
    std::string getLastQueryAscFile() const;
    void setLastQueryAscFile(const char* value);
    std::string getErrorLogFile() const;
    void setErrorLogFile(const char* value);
    std::string getSearchLogFile() const;
    void setSearchLogFile(const char* value);
    std::string getMonitorLogFile() const;
    void setMonitorLogFile(const char* value);
    // The task-ID files are kept in day folders below this path, as
    // <InterFileBasePath>/<yyyymmdd>/task_id. After a change, tasks recorded under the former path
    // are no longer found in the new place.
    std::string getInterFileBasePath() const;
    void setInterFileBasePath(const char* value);
    std::string getInterFileRelPath() const;
    void setInterFileRelPath(const char* value);
    std::string getVornixCmdLine() const;
    void setVornixCmdLine(const char* value);
    std::string getTestDirectory() const;
    void setTestDirectory(const char* value);
    std::string getVornixControlFile() const;
    void setVornixControlFile(const char* value);
    std::string getVornNodeCtrlFile() const;
    void setVornNodeCtrlFile(const char* value);
    std::string getVornixJobIdFile() const;
    void setVornixJobIdFile(const char* value);
    std::string getGetSeqJobIdFile() const;
    void setGetSeqJobIdFile(const char* value);
    int getUniqueJobStartNumber() const;
    void setUniqueJobStartNumber(int value);
    std::string getResultsPerlScript() const;
    void setResultsPerlScript(const char* value);
    std::string getNoResultsScript() const;
    void setNoResultsScript(const char* value);
    std::string getResultsFullURL() const;
    void setResultsFullURL(const char* value);
    std::string getLogoImageFile() const;
    void setLogoImageFile(const char* value);
    int getMassDecimalPlaces() const;
    void setMassDecimalPlaces(int value);
    int getIonsDecimalPlaces() const;
    void setIonsDecimalPlaces(int value);
    int getIntensitySigFigs() const;
    void setIntensitySigFigs(int value);
    bool isEmailUsersEnabled() const;
    void setEmailUsersEnabled(bool value);
    bool isEmailErrorsEnabled() const;
    void setEmailErrorsEnabled(bool value);
    int getMailTransport() const;
    void setMailTransport(int value);
    std::string getEmailService() const;
    void setEmailService(const char* value);
    std::string getEmailPassword() const;
    void setEmailPassword(const char* value);
    std::string getEmailProfile() const;
    void setEmailProfile(const char* value);
    std::string getSendmailPath() const;
    void setSendmailPath(const char* value);
    std::string getEmailFromUser() const;
    void setEmailFromUser(const char* value);
    std::string getEmailFromTextName() const;
    void setEmailFromTextName(const char* value);
    int getEmailTimeOutPeriod() const;
    void setEmailTimeOutPeriod(int value);
    int getMonitorEmailCheckFreq() const;
    void setMonitorEmailCheckFreq(int value);
    std::string getMailTempFile() const;
    void setMailTempFile(const char* value);
    std::string getErrMessageEmailTo() const;
    void setErrMessageEmailTo(const char* value);
    int getMonitorTestTimeout() const;
    void setMonitorTestTimeout(int value);
    std::string getNTMonitorGroup() const;
    void setNTMonitorGroup(const char* value);
    std::string getNTIUserGroup() const;
    void setNTIUserGroup(const char* value);
    int getUnixWebUserGroup() const;
    void setUnixWebUserGroup(int value);
    bool isForkForUnixApache() const;
    void setForkForUnixApache(bool value);
    int getSeparateLockMem() const;
    void setSeparateLockMem(int value);
    std::string getFormVersion() const;
    void setFormVersion(const char* value);
    int getMaxSequenceLen() const;
    void setMaxSequenceLen(int value);
    int getMaxConcurrentSearches() const;
    void setMaxConcurrentSearches(int value);
    int getMaxSearchesPerUser() const;
    void setMaxSearchesPerUser(int value);
    double getCentroidWidth() const;
    void setCentroidWidth(double value);
    int getMaxDescriptionLen() const;
    void setMaxDescriptionLen(int value);
    int getMaxNumPeptides() const;
    void setMaxNumPeptides(int value);
    // This is the one integer setting wider than int, so it can hold values above 2147483647.
    // Storing the result in an int would cut such a value.
    long long getVmemory() const;
    void setVmemory(long long value);
    std::string getProxyServer() const;
    void setProxyServer(const char* value);
    std::string getProxyUsername() const;
    void setProxyUsername(const char* value);
    std::string getProxyPassword() const;
    void setProxyPassword(const char* value);
    int getMinPepLenInPepSummary() const;
    void setMinPepLenInPepSummary(int value);
    int getMaxQueries() const;
    void setMaxQueries(int value);
    bool isShowSubsets() const;
    void setShowSubsets(bool value);
    bool isRequireBoldRed() const;
    void setRequireBoldRed(bool value);
    double getScoreThresholdForAuto() const;
    void setScoreThresholdForAuto(double value);
    int getErrTolMaxAccessions() const;
    void setErrTolMaxAccessions(int value);
    double getIgnoreIonsScoreBelow() const;
    void setIgnoreIonsScoreBelow(double value);
    std::string getMonitorPidFile() const;
    void setMonitorPidFile(const char* value);
    bool isStoreModPermutations() const;
    void setStoreModPermutations(bool value);
    int getProteinsInResultsFile() const;
    void setProteinsInResultsFile(int value);
    std::string getVornixMessage() const;
    void setVornixMessage(const char* value);
    int getSplitNumberOfQueries() const;
    void setSplitNumberOfQueries(int value);
    int getSplitDataFileSize() const;
    void setSplitDataFileSize(int value);
    bool isMoveOldDbToOldDir() const;
    void setMoveOldDbToOldDir(bool value);
    bool isRemoveOldIndexFiles() const;
    void setRemoveOldIndexFiles(bool value);
    int getFeatureTableLength() const;
    void setFeatureTableLength(int value);
    double getFeatureTableMinScore() const;
    void setFeatureTableMinScore(double value);
    std::string getICATLight() const;
    void setICATLight(const char* value);
    std::string getICATHeavy() const;
    void setICATHeavy(const char* value);
    std::string getICATFilter() const;
    void setICATFilter(const char* value);
    // The permission bits; the setter writes them as "%4o" and leaves
    // isUnixDirPermDefined alone (only a read line defines them).
    int getUnixDirPerm() const;
    // The number is taken as it is and written in octal, padded with blanks to four places. Octal
    // 0775 (decimal 509) gives " 775" with a leading blank, whereas decimal 775 would give "1407",
    // so callers should pass an octal constant.
    void setUnixDirPerm(int value);
    // Tells a permission that came from a read line from one that is merely the default or was set
    // by code. getUnixDirPerm alone cannot show the difference.
    bool isUnixDirPermDefined() const;
    int getMudpit() const;
    void setMudpit(int value);
    bool getAutoSelectCharge() const;
    void setAutoSelectCharge(bool value);
    std::string getTaxBrowserUrl() const;
    // Takes a std::string where the other text setters take a const char*, so a null pointer must
    // not be passed here: building the string from it is undefined.
    void setTaxBrowserUrl(std::string value);
    int getMinPepLenInSearch() const;
    void setMinPepLenInSearch(int value);
    int getMinPeakIteration() const;
    void setMinPeakIteration(int value);
    bool isEncryptURL() const;
    void setEncryptURL(bool value);

    // Report number choices; -1 stands for "Auto".
    void appendReportNumberChoice(int value);
    // Appending adds to what is already in the list, so replacing the choices means clearing
    // first.
    void clearReportNumberChoices();
    // Valid indexes run from 0 to one less than this count. Loop by the count and not until a 0 is
    // returned, because a stored 0 looks the same as an index outside the list.
    int getNumberOfReportNumberChoices() const;
    // 0 for an index outside the list.
    int getReportNumberChoice(int index) const;

    // Review column widths; 0 for a column outside 0 to 14, where the
    // setter does nothing.
    int getReviewColWidth(QV_REVIEW_COL column) const;
    // NUMBER_OF_REVIEW_COLS is itself a value of the enumeration but lies outside the range, so a
    // call with it changes nothing.
    void setReviewColWidth(QV_REVIEW_COL column, int width);

    // Accessions to ignore as duplicates.
    void appendIgnoreDupeAccession(std::string accession);
    void clearIgnoreDupeAccessions();
    int getNumberOfIgnoreDupeAccessions() const;
    // The index is unsigned while the count is an int. A negative int passed here becomes a very
    // large index, not one just before the start.
    std::string getIgnoreDupeAccession(unsigned int index) const;
    bool isInIgnoreDupeAccessionList(std::string accession) const;

    // Precursor cut-out limits; both setters write the line "%.2f,%.2f".
    double getPrecursorCutOutLowerLimit() const;
    double getPrecursorCutOutUpperLimit() const;
    // Both limits share one line, so changing one rewrites the other from its field. With an upper
    // limit of 2.5, setting the lower to -1.234 writes "-1.23,2.50". The field keeps -1.234, but a
    // later read of that line gives -1.23.
    void setPrecursorCutOutLowerLimit(double value);
    void setPrecursorCutOutUpperLimit(double value);

    // The GetSeqBlastAccession record; the setter writes no line.
    const qv_blastaccession* getGetSeqBlastAccession() const;
    // Since no line is written, the section's lines go on showing the earlier record, and a file
    // written from those lines does not carry the change.
    void setGetSeqBlastAccession(const qv_blastaccession* record);

private:
    // The configuration file's section reader hands each line to _interpretLine.
    friend class qv_datfile;
    // Only declared here, which is enough for the static array and the reference parameters below.
    // The full definition must come before the definition of the array.
    struct KeyRule;
    static const KeyRule keyRules_[];
    // The array is declared without a bound, so code that sees only this header cannot work out
    // its length. Loops over the table rely on this count, which must agree with the number of
    // entries.
    static const int numberOfKeyRules_;

    // Interprets one stored line of the section (trailing blanks removed).
    void _interpretLine(const char* line, qv_errs* errs, const std::string& fileName);
    // Receives the whole line, while the _read helpers below receive just the value behind the
    // key. The file name is not passed on, so a message that needs it has to be made in
    // _interpretLine.
    bool _applyRule(const KeyRule& rule, const char* line, qv_errs* errs);
    // Resets the single field a table entry stands for, where defaultValues resets everything and
    // empties the line store as well.
    void _setFieldToDefault(const KeyRule& rule);
    // These readers handle values that do not fit one plain field: lists, a pair of limits and a
    // record. Their bool lets the caller react to the outcome. _readIgnoreDupeAccessions returns
    // nothing, so its caller learns of no failure.
    bool _readReportNumberChoices(const char* value);
    bool _readReviewColWidths(const char* value);
    void _readIgnoreDupeAccessions(const char* value);
    // The counterpart of the two cut-out setters: one value text supplies both the lower and the
    // upper limit.
    bool _readPrecursorCutOut(const char* value);
    bool _readGetSeqBlastAccession(const char* value);

    // The four _store helpers do the common work of the setters, changing the field and then the
    // line of its key. Nothing in the signature ties the field to the key, so a mismatched pair
    // compiles and leaves the line of another setting overwritten.
    void _storeText(std::string& field, const char* key, const char* value);
    // An int reference cannot bind to the long long vmemory_, so that setting needs its own path
    // to its line. The permission bits do too, because their line is octal.
    void _storeInt(int& field, const char* key, int value);
    void _storeBool(bool& field, const char* key, bool value);
    void _storeDouble(double& field, const char* key, double value);
    // A list has one line holding all its entries, so a change to a single entry means forming the
    // whole line anew from the field.
    void _writeReportNumberChoices();
    void _writeReviewColWidths();
    void _writeIgnoreDupeAccessions();

    // The plain fields from here on have no initializers. One that is left out of the defaults
    // would hold an indeterminate value after construction.
    bool sectionAvailable_;
    bool saveLastQueryAsc_;
    bool saveEveryLastQueryAsc_;
    std::string lastQueryAscFile_;
    std::string errorLogFile_;
    std::string searchLogFile_;
    std::string monitorLogFile_;
    std::string interFileBasePath_;
    std::string interFileRelPath_;
    std::string vornixCmdLine_;
    std::string testDirectory_;
    std::string vornixControlFile_;
    // Belongs to getVornNodeCtrlFile and its setter, although the spelling differs. Search for
    // both forms when tracing this setting.
    std::string vornixNodeControlFile_;
    std::string vornixJobIdFile_;
    std::string getSeqJobIdFile_;
    int uniqueJobStartNumber_;
    std::string resultsPerlScript_;
    std::string noResultsScript_;
    std::string resultsFullURL_;
    std::string logoImageFile_;
    int massDecimalPlaces_;
    int ionsDecimalPlaces_;
    int intensitySigFigs_;
    bool emailUsersEnabled_;
    bool emailErrorsEnabled_;
    int mailTransport_;
    std::string emailService_;
    std::string emailPassword_;
    std::string emailProfile_;
    std::string sendmailPath_;
    std::string emailFromUser_;
    std::string emailFromTextName_;
    int emailTimeOutPeriod_;
    int monitorEmailCheckFreq_;
    std::string mailTempFile_;
    std::string errMessageEmailTo_;
    int monitorTestTimeout_;
    std::string ntMonitorGroup_;
    std::string ntIUserGroup_;
    int unixWebUserGroup_;
    bool forkForUnixApache_;
    int separateLockMem_;
    std::string formVersion_;
    int maxSequenceLen_;
    int maxConcurrentSearches_;
    int maxSearchesPerUser_;
    double centroidWidth_;
    int maxDescriptionLen_;
    int maxNumPeptides_;
    long long vmemory_;
    // Kept in the order of appending, with -1 as the stored form of "Auto". Code that uses an
    // entry as a count has to handle -1 first.
    std::vector<int> reportNumberChoices_;
    // Indexed directly by QV_REVIEW_COL. Because that enumeration has a fixed underlying int, a
    // variable of it may hold any int, and the range has to be tested before each access.
    int reviewColWidths_[NUMBER_OF_REVIEW_COLS];
    std::string proxyServer_;
    std::string proxyUsername_;
    std::string proxyPassword_;
    int minPepLenInPepSummary_;
    int maxQueries_;
    bool showSubsets_;
    bool requireBoldRed_;
    double scoreThresholdForAuto_;
    int errTolMaxAccessions_;
    double ignoreIonsScoreBelow_;
    std::string monitorPidFile_;
    bool storeModPermutations_;
    int proteinsInResultsFile_;
    std::string vornixMessage_;
    int splitNumberOfQueries_;
    int splitDataFileSize_;
    bool moveOldDbToOldDir_;
    bool removeOldIndexFiles_;
    int featureTableLength_;
    double featureTableMinScore_;
    std::string icatLight_;
    std::string icatHeavy_;
    std::string icatFilter_;
    int unixDirPerm_;
    // Kept apart from unixDirPerm_ because every int is a possible permission value and none is
    // reserved for "not given". Copying has to carry both fields together.
    bool unixDirPermDefined_;
    int mudpit_;
    std::vector<std::string> ignoreDupeAccessions_;
    // This and the next field are written as a pair, so both must hold sensible values before
    // either setter runs.
    double precursorCutOutLower_;
    double precursorCutOutUpper_;
    bool autoSelectCharge_;
    std::string taxBrowserUrl_;
    int minPepLenInSearch_;
    // Held by value, which is why this header includes the full class and does not just declare
    // it. A pointer to this member is valid only while the options object exists.
    qv_blastaccession getSeqBlastAccession_;
    int minPeakIteration_;
    bool encryptURL_;
};

}  // namespace quelto_varnhal
