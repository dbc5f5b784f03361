// Names of the codes of the library's error code table
// (core/error_code_table.cpp), for every caller that records into an error
// list (qv_errs) or into the error list of a results file. The list below
// names every row of the table once, in table order; a test checks each name
// against its row, so a code is added here and in the table together.
#pragma once

// X(name, code) for every row of the error code table.
#define QV_ERROR_CODES(X)                                                               \
    X(kErrNumberZero, 0)                                                                \
    /* The results file's own list (codes 1 to 30). */                                  \
    X(kErrOutOfMemory, 1)                                                               \
    X(kErrResultsFileNotOpened, 2)                                                      \
    X(kErrResultsFileNotRead, 3)                                                        \
    X(kErrQueryOutOfRange, 4)                                                           \
    X(kErrMissingEntry, 5)                                                              \
    X(kErrPeptideNotRetrieved, 6)                                                       \
    X(kErrPeptideFieldUnparsed, 7)                                                      \
    X(kErrPeptideProteinFieldUnparsed, 8)                                               \
    X(kErrSummaryFieldUnparsed, 9)                                                      \
    X(kErrSummaryQueryFieldUnparsed, 10)                                                \
    X(kErrNoPeptidesForAccession, 11)                                                   \
    X(kErrSummaryHitNotFound, 12)                                                       \
    X(kErrSectionNotFound, 13)                                                          \
    X(kErrSectionEndNotFound, 14)                                                       \
    X(kErrMalformedErrorTolerantValue, 15)                                              \
    X(kErrMissingParentSearch, 16)                                                      \
    X(kErrNullAccessionInPeptides, 17)                                                  \
    X(kErrNullAccessionInSummary, 18)                                                   \
    X(kErrPossibleDuplicateAccession, 19)                                               \
    X(kErrUnassignedListNotCreated, 20)                                                 \
    X(kErrUnassignedOutOfRange, 21)                                                     \
    X(kErrUnassignedNotFound, 22)                                                       \
    X(kErrUnigeneFileNotOpened, 23)                                                     \
    X(kErrDuplicateKey, 24)                                                             \
    X(kErrUnsupportedResultsVersion, 25)                                                \
    X(kErrMalformedTagMatch, 26)                                                        \
    X(kErrMalformedEtagDeltaRange, 27)                                                  \
    X(kErrQueryCountTruncated, 28)                                                      \
    X(kErrMalformedTerminalResidues, 29)                                                \
    X(kErrCorruptResultsHeaders, 30)                                                    \
    /* Files and the system. */                                                         \
    X(kErrFileOpenFailed, 256)                                                          \
    X(kErrFileCloseFailed, 257)                                                         \
    X(kErrStatFailed, 258)                                                              \
    X(kErrVolumeInfoFailed, 259)                                                        \
    X(kErrFileNotFound, 260)                                                            \
    X(kErrProcessorCountUnknown, 261)                                                   \
    X(kErrSysmpFailed, 262)                                                             \
    X(kErrSystemInfoFailed, 263)                                                        \
    /* Search definition files: fragmentation rules, masses, modifications, enzymes. */ \
    X(kErrFragmentationRules, 512)                                                      \
    X(kErrMassesFileLine, 768)                                                          \
    X(kErrMassesFileValue, 769)                                                         \
    X(kErrModificationNameTwice, 1024)                                                  \
    X(kErrModificationResiduesAndTerminus, 1025)                                        \
    X(kErrTooManyModifications, 1026)                                                   \
    X(kErrCommaInModificationName, 1027)                                                \
    X(kErrModificationFile, 1028)                                                       \
    X(kErrModificationEndMissing, 1029)                                                 \
    X(kErrModificationNotFound, 1030)                                                   \
    X(kErrEnzymeFileUnreadable, 1280)                                                   \
    X(kErrEnzymeFileTitle, 1281)                                                        \
    /* The configuration file. */                                                       \
    X(kErrConfigFileNotFound, 1537)                                                     \
    X(kErrDatabaseRuleMissing, 1538)                                                    \
    X(kErrParseRuleCompile, 1539)                                                       \
    X(kErrParseRuleSubExpressions, 1540)                                                \
    X(kErrDatabaseFieldsMissing, 1541)                                                  \
    X(kErrOptionsLine, 1542)                                                            \
    X(kErrClusterEntry, 1543)                                                           \
    X(kErrTooManyCpus, 1544)                                                            \
    X(kErrTooManyCronJobs, 1545)                                                        \
    X(kErrNotAParseRule, 1546)                                                          \
    X(kErrParseRuleNumber, 1547)                                                        \
    X(kErrParseRuleTwice, 1548)                                                         \
    X(kErrParseRuleQuote, 1549)                                                         \
    X(kErrParseRuleTooLong, 1550)                                                       \
    X(kErrTaxonomyEntry, 1551)                                                          \
    X(kErrTaxonomyTaxIdClash, 1552)                                                     \
    X(kErrTaxonomyTooManyPrefixes, 1553)                                                \
    X(kErrTaxonomyTooManySuffixes, 1554)                                                \
    X(kErrTaxonomyTooManyNoBreaks, 1555)                                                \
    X(kErrCronCharacter, 1556)                                                          \
    X(kErrCronOutOfRange, 1557)                                                         \
    X(kErrCronStar, 1558)                                                               \
    X(kErrCronNumberBeforeComma, 1559)                                                  \
    X(kErrCronNumberBeforeDash, 1560)                                                   \
    X(kErrInvalidSectionLine, 1561)                                                     \
    X(kErrProcessorNotInSet, 1562)                                                      \
    X(kErrProcessorSetUnavailable, 1563)                                                \
    X(kErrTooManyThreads, 1565)                                                         \
    X(kErrWwwLine, 1566)                                                                \
    X(kErrTaxonomyRuleTwice, 1567)                                                      \
    X(kErrEmptyIcatFilter, 1568)                                                        \
    /* XML access. */                                                                   \
    X(kErrXmlLibrary, 2049)                                                             \
    X(kErrXmlNoRoot, 2050)                                                              \
    X(kErrXmlTableNotFound, 2051)                                                       \
    X(kErrXmlFieldMissing, 2052)                                                        \
    X(kErrXmlFieldFormat, 2053)                                                         \
    X(kErrXmlSchemaNotStored, 2054)                                                     \
    X(kErrXmlElementNotFound, 2055)                                                     \
    X(kErrXmlOutOfMemory, 2056)                                                         \
    /* HTTP transfers. */                                                               \
    X(kErrHttpTransfer, 2305)                                                           \
    X(kErrInvalidUrl, 2306)                                                             \
    X(kErrServiceNotRunning, 2307)                                                      \
    X(kErrWininet, 2308)                                                                \
    /* Modifications and peptides. */                                                   \
    X(kErrModificationConflict, 2561)                                                   \
    X(kErrVariableModsVector, 2562)                                                     \
    X(kErrTerminalModsVariableOnly, 2563)                                               \
    X(kErrInconsistentPeptide, 2564)                                                    \
    X(kErrDoubleChargeNotAllowed, 2565)                                                 \
    X(kErrNoEnzymeSpecificity, 2566)                                                    \
    /* Taxonomy files. */                                                               \
    X(kErrTaxonomyFileTitle, 2817)                                                      \
    X(kErrTaxonomyFileComma, 2818)                                                      \
    X(kErrTaxonomyFileLine, 2819)                                                       \
    X(kErrTaxonomyFileEndMissing, 2820)                                                 \
    /* Security administration. */                                                      \
    X(kErrInvalidSessionId, 4096)                                                       \
    X(kErrAdministratorRequired, 4097)                                                  \
    X(kErrUserIdTaken, 4098)                                                            \
    X(kErrUserNameTaken, 4099)                                                          \
    X(kErrInvalidUserName, 4100)                                                        \
    X(kErrUserNameNotFound, 4101)                                                       \
    X(kErrUserIdNotFound, 4102)                                                         \
    X(kErrGroupIdTaken, 4103)                                                           \
    X(kErrGroupNameTaken, 4104)                                                         \
    X(kErrInvalidGroupName, 4105)                                                       \
    X(kErrGroupIdNotFound, 4107)                                                        \
    X(kErrGroupNameNotFound, 4106)                                                      \
    X(kErrSecurityLoadFailed, 4108)                                                     \
    X(kErrUserLoadFailed, 4109)                                                         \
    X(kErrGroupLoadFailed, 4110)                                                        \
    X(kErrSystemGroupNotDeletable, 4111)                                                \
    X(kErrSystemUserNotDeletable, 4112)                                                 \
    X(kErrAdministratorNotDisablable, 4113)                                             \
    X(kErrAdministratorGroupRights, 4114)                                               \
    X(kErrAdministratorGroupMember, 4115)                                               \
    X(kErrGroupRenameTaken, 4116)                                                       \
    X(kErrUserRenameTaken, 4117)                                                        \
    X(kErrOldPasswordWrong, 4118)                                                       \
    X(kErrGuestPassword, 4119)                                                          \
    X(kErrPasswordTooShort, 4120)                                                       \
    X(kErrSecuritySaveFailed, 4121)                                                     \
    X(kErrProfileUpdateRights, 4122)                                                    \
    /* Sessions and log-in. */                                                          \
    X(kErrNotAValidUser, 4353)                                                          \
    X(kErrInvalidPassword, 4354)                                                        \
    X(kErrSessionFileNotFound, 4355)                                                    \
    X(kErrSessionFileNotSaved, 4356)                                                    \
    X(kErrSessionTimedOut, 4357)                                                        \
    X(kErrSessionIpAddressChanged, 4358)                                                \
    X(kErrPasswordExpired, 4359)                                                        \
    X(kErrNotLoggedIn, 4360)                                                            \
    X(kErrSaveInInvalidSession, 4361)                                                   \
    X(kErrSaveInThisSessionType, 4362)                                                  \
    X(kErrSessionTerminated, 4363)                                                      \
    X(kErrGuestSessionFailed, 4364)                                                     \
    X(kErrSessionUpdateFailed, 4365)                                                    \
    X(kErrAccountDisabled, 4366)                                                        \
    X(kErrUserTypeCannotLogin, 4367)                                                    \
    X(kErrPasswordUnchanged, 4368)                                                      \
    X(kErrSessionFromOtherAddress, 4369)                                                \
    X(kErrSessionFromOtherWebUser, 4370)                                                \
    X(kErrSessionFromOtherAgent, 4371)                                                  \
    X(kErrCommandLineSessionFromCgi, 4372)                                              \
    X(kErrPalmetaUnreachable, 4373)                                                     \
    X(kErrPalmetaNoUsers, 4374)                                                         \
    X(kErrPalmetaConnectionIdFormat, 4375)                                              \
    X(kErrPalmetaPasswordInvalid, 4376)                                                 \
    X(kErrPalmetaConnectionTimedOut, 4377)                                              \
    X(kErrSessionFileNotLoaded, 4378)                                                   \
    X(kErrPalmetaUserTypeNeeded, 4379)                                                  \
    X(kErrSecurityNotEnabled, 4380)                                                     \
    /* Security audit lines (severity: information). */                                 \
    X(kAuditAddUser, 4608)                                                              \
    X(kAuditDeleteUser, 4609)                                                           \
    X(kAuditUpdateUser, 4610)                                                           \
    X(kAuditUpdatePassword, 4611)                                                       \
    X(kAuditAddGroup, 4612)                                                             \
    X(kAuditDeleteGroup, 4613)                                                          \
    X(kAuditUpdateGroup, 4614)                                                          \
    /* Security and session trace lines (severity: debug). */                           \
    X(kTraceGetAllGroupIds, 4864)                                                       \
    X(kTraceGetGroupFound, 4865)                                                        \
    X(kTraceGetGroupNotFound, 4866)                                                     \
    X(kTraceGetUserFound, 4867)                                                         \
    X(kTraceGetUserNotFound, 4868)                                                      \
    X(kTraceGetUserFromIdFound, 4869)                                                   \
    X(kTraceGetUserFromIdNotFound, 4870)                                                \
    X(kTraceGetAllUserIds, 4871)                                                        \
    X(kTraceGetGroupFromIdFound, 4872)                                                  \
    X(kTraceGetGroupFromIdNotFound, 4873)                                               \
    X(kTracePermittedTasksFound, 4874)                                                  \
    X(kTracePermittedTasksNotFound, 4875)                                               \
    X(kTraceSessionFilesUpdated, 4876)                                                  \
    X(kTracePalmetaUsersUrl, 4877)                                                      \
    X(kTracePalmetaUsersReply, 4878)                                                    \
    X(kTracePalmetaUsersListed, 4879)                                                   \
    X(kTracePalmetaPasswordUrl, 4880)                                                   \
    X(kTracePalmetaPasswordReply, 4881)                                                 \
    X(kTracePalmetaPasswordOk, 4882)                                                    \
    X(kTracePalmetaConnectionUrl, 4883)                                                 \
    X(kTracePalmetaConnectionOk, 4884)                                                  \
    X(kTraceSessionById, 4912)                                                          \
    X(kTraceSessionCookie, 4913)                                                        \
    X(kTraceSessionLoading, 4914)                                                       \
    X(kTraceSessionByPassword, 4915)                                                    \
    X(kTraceSessionByConnection, 4916)                                                  \
    X(kTraceResultsFileViewable, 4917)

namespace quelto_varnhal {

// The enumeration is unscoped and has int as its fixed underlying type, so a name converts by
// itself to the int that qv_errs::setError, setErrorPlusErrno and findErrorCodeRow take; with an
// enum class each call would need a cast. The price is that the names land directly in
// quelto_varnhal, where another declaration with the same name would clash, which is why they
// carry the prefixes kErr, kAudit and kTrace. The values are sparse: 30 is followed by 256, and
// 1563 by 1565, so a loop that counts from one code to the next also passes numbers that have no
// name.
enum ErrorCode : int {
// Turns one row of the list into one enumerator: X(kErrFileOpenFailed, 256) becomes
// "kErrFileOpenFailed = 256,". As each value is written out, the place of a row doesn't affect its
// number: kErrGroupIdNotFound (4107) stands before kErrGroupNameNotFound (4106) and both keep
// their own values. The compiler rejects a name used twice but accepts two names with one value.
// The comma after the last enumerator is legal in C++. The helper is undefined again after its
// single use, while QV_ERROR_CODES stays defined, so that other code can expand the same rows with
// a macro of its own.
#define QV_ERROR_CODE_ENUMERATOR(name, code) name = code,
    QV_ERROR_CODES(QV_ERROR_CODE_ENUMERATOR)
#undef QV_ERROR_CODE_ENUMERATOR
};

// The codes a results file records into its own list: the first rows of
// the table, each fatal (severity 1) or a warning (severity 2).
constexpr int kFirstResultsFileError = kErrOutOfMemory;
// Both ends are inclusive, so the test kFirstResultsFileError <= code && code <=
// kLastResultsFileError accepts 1 and 30 and turns down 0 (kErrNumberZero) and 256
// (kErrFileOpenFailed). The list has no gap between the two ends, which gives 30 - 1 + 1 = 30
// codes. The bound is tied to a name and not to the end of the group: a row with code 31 added to
// the results file's group stays outside the range until this constant names it. A constexpr at
// namespace scope has internal linkage, so several source files can include this header without a
// duplicate definition.
constexpr int kLastResultsFileError = kErrCorruptResultsHeaders;

// A plain aggregate without constructors, so a table can be written as brace lists in member
// order: a row that starts {3, 4608, ...} reads as severity 3 and code 4608. The first two members
// are both int, so the compiler accepts them in the wrong order, and a new member placed before
// the others would shift the meaning of rows written this way. Rows have to be found by their code
// and not by using the code as an index, because the codes jump, for example from 30 to 256. A
// caller of findErrorCodeRow tests the result for null before reading a member.
struct ErrorCodeRow {
    // Smaller numbers are graver: 1 error, 2 warning, 3 information, 4 notice and 6 debug; 5 has
    // no name in msg_sev. qv_errs::setError drops a code whose severity is above the logging
    // level, so at level 3 the severities 1, 2 and 3 are recorded while 4 and 6 are not. Changing
    // the number in a row therefore also changes at which levels its message appears, except
    // through setErrorPlusErrno, which passes false for the filter. The member is an int so that
    // this header needs no include of qv_errs.h; turning it back into a msg_sev takes a cast.
    int severity;        // a qv_errs::msg_sev value
    // The end mark can be -1 because the codes of the list start at 0 and go up. Zero can't serve
    // as the mark: it is the real code kErrNumberZero, the first row, and a search that stopped
    // there would find nothing behind it. The member is an int and not an ErrorCode, as -1 has no
    // enumerator; the names still convert when a row is written with them. In qv_errs the value -1
    // has other meanings: it is the user ID passed when a message has none, and the entry number
    // that stands for the last entry.
    int code;            // -1 ends the table
    // The placeholders must agree in number, order and type with the arguments that callers give
    // to setError, because these travel through "..." where the compiler checks nothing.
    // errs_detail::vararg turns a std::string into its character pointer, which suits %s; a short
    // arrives as int and a float as double, while a 64-bit integer needs a length such as ll. For
    // code 256, qv_filesource::openFile supplies the path and then the mode, so swapping two %s
    // there would still compile and print them the wrong way round. The row holds just a pointer,
    // so the text, normally a string literal, has to outlive it.
    const char* format;  // printf-style format; null in the end row
};

// The table row of `code`, or null when the table has none.
const ErrorCodeRow* findErrorCodeRow(int code);

}  // namespace quelto_varnhal
