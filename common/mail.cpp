// Mail to the administrator and results notices through a local mail
// program, started without a shell, fed from a message file that is created
// exclusively and removed afterwards.
#include "mailit.h"
#include "string_helpers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "encrypt.h"
#include "posix_io.h"
#include "qv_globals.h"
#include "sherror.h"

namespace {

const char* const kUnit = "mailit";
const char* const kAdministratorName = "Vornix administrator";
const char* const kAlertSubject = "Serious problem on web site - urgent";
const char* const kResultsSubject = "Vornix Search Results";
const char* const kNoTitle = "(Search with no title)";
const char* const kResultsBodyFormat = "Results for your search : %s\nOn database: %s\n%s%s%s?file=%s";
const char* const kDisconnectedLine1 = "You disconnected your browser before the results of your\n";
const char* const kDisconnectedLine2 = "Vornix search were available. You can see the results at\n";
const char* const kEncodedWordStart = "=?iso-8859-1?Q?";
const char* const kEncodedWordEnd = "?=";
const size_t kMaxEncodedName = 99;
const size_t kMaxLink = 255;
const size_t kMaxPath = 255;
const int kUniqueNameTries = 100;

// The numbers matter, because sendByTransport() compares them with the configured transport.
enum MailTransport { MAIL_CMC = 0, MAIL_MAPI = 1, MAIL_SENDMAIL = 2, MAIL_BLAT = 3 };
enum MailProgramStyle { STYLE_SENDMAIL, STYLE_BLAT };

// A single such character makes escapeString_RFC2047() encode the whole text.
bool needsEncoding(unsigned char c) {
    return c >= 127 || c < 32 || c == '@' || c == ';' || c == '<' || c == '>' || c == ',';
}

// Narrower than the reverse of needsEncoding(): a space or a full stop doesn't start encoding, but
// is written as hex once the text is encoded.
bool passesUnencoded(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/' || c == '_';
}

// An address that a mail program could read as an option, or that would
// break the message file's header lines, is refused.
bool isAcceptableAddress(const char* address) { return address && address[0] != '-' && !strpbrk(address, "\r\n"); }

// The longest start of the name whose encoding fits in kMaxEncodedName
// characters, encoded: an encoded word is never cut.
std::string encodedName(const char* name) {
    std::string text = name ? name : "";
    std::string encoded = escapeString_RFC2047(text.c_str());
    // Drops one character at a time and encodes again, so the closing mark is kept. The marks take
    // 17 characters and a hex code 3, so a name of 40 accented Latin-1 letters is cut to 27: 17 +
    // 81 = 98, while 28 would give 101. The loop ends at the latest with an empty name, which
    // encodes to an empty string.
    while (encoded.size() > kMaxEncodedName) {
        text.pop_back();
        encoded = escapeString_RFC2047(text.c_str());
    }
    return encoded;
}

using kelvrida_internal::formattedText;

// The line with a single dot at the end tells sendmail, which reads this text from standard input,
// that the message is complete.
std::string messageFileText(const char* toName, const char* toAddress, const char* body, const char* subject) {
    return formattedText("To: %s <%s>\n", toName, toAddress) + formattedText("Subject: %s\n", subject) +
           formattedText("From: %s (%s)\n", Options.getEmailFromUser().c_str(),
                         Options.getEmailFromTextName().c_str()) +
           formattedText("%s\n", body) + ".\n";
}

// O_EXCL makes the call fail with EEXIST if the path exists, even as a symbolic link, so no
// existing file is overwritten. Mode 0600 keeps the message readable by its owner alone.
int openExclusive(const std::string& path) {
    return kelvrida_internal::openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
}

// Fills the run of X characters with random letters and digits.
void fillUniqueSuffix(std::string& path, size_t start) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<unsigned char> random(path.size() - start);
    size_t got = 0;
    // getrandom() may be interrupted or deliver fewer bytes than asked for, so the loop goes on
    // until the buffer is full or another error occurs.
    while (got < random.size()) {
        const ssize_t n = getrandom(random.data() + got, random.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Bytes still lacking after an error come from rand(). A name that repeats is caught by the
    // exclusive creation.
    for (size_t i = got; i < random.size(); ++i) random[i] = static_cast<unsigned char>(rand());
    // The divisor is 62, as sizeof also counts the terminator: a byte of 64 gives index 2, the
    // letter C.
    for (size_t i = start; i < path.size(); ++i) path[i] = kChars[random[i - start] % (sizeof kChars - 1)];
}

// Creates the message file exclusively; its path in `path`. -1 on failure.
int createMessageFile(const char* fileStem, std::string& path) {
    // With a stem the name is fixed, so there is one attempt, and a file already there makes it
    // fail.
    if (fileStem) {
        path = formattedText("%s/%s.mail", Options.getInterFileBasePath().c_str(), fileStem);
        if (path.size() > kMaxPath) path.resize(kMaxPath);
        return openExclusive(path);
    }
    const std::string pattern = Options.getMailTempFile().substr(0, kMaxPath);
    // Finds where the closing run of X begins: "/tmp/mXXXX" gives 6, so four characters are
    // replaced. If the pattern is nothing but X, npos + 1 wraps to 0 and the whole name is
    // replaced.
    const size_t runStart = pattern.find_last_not_of('X') + 1;
    // Without a closing X there is nothing to vary, so the name is used as it stands.
    if (runStart >= pattern.size()) {
        path = pattern;
        return openExclusive(path);
    }
    for (int attempt = 0; attempt < kUniqueNameTries; ++attempt) {
        path = pattern;
        fillUniqueSuffix(path, runStart);
        const int fd = openExclusive(path);
        // Another name helps just when the chosen one is taken; a missing directory, for example,
        // fails at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    path = pattern;
    return -1;
}

// Runs the program with the arguments, standard input from `inputPath` when
// given, and waits for it. False when it could not be started.
bool runMailProgram(const std::vector<std::string>& args, const char* inputPath) {
    int input = -1;
    if (inputPath) {
        // Opened before the fork so that a failure can be returned by the parent.
        input = kelvrida_internal::openRetrying(inputPath, O_RDONLY);
        if (input < 0) return false;
    }
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which therefore must stay unchanged until execv()
    // has run. execv() also needs the closing null.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Pending output is written first, so that it comes before anything the mail program prints to
    // the same streams.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit(), which skips the exit handlers and stream buffers
        // inherited from the parent.
        if (input >= 0 && !kelvrida_internal::duplicateDescriptorInChild(input, STDIN_FILENO)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Comes before the check of pid so that the parent's descriptor is closed after a failed fork
    // as well.
    if (input >= 0) kelvrida_internal::closeFile(input);
    if (pid < 0) return false;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated. The caller deletes the message file
    // after this returns, so the program must have finished with it by then.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

// The address is checked before a file is created. After that the order is create, write, close,
// run, remove; the file has to be closed before the program reads it.
int sendThroughMailProgram(MailProgramStyle style, const char* toName, const char* toAddress, const char* body,
                           const char* subject, const char* fileStem) {
    if (!isAcceptableAddress(toAddress)) return 0;
    std::string path;
    const int fd = createMessageFile(fileStem, path);
    if (fd < 0) {
        ShowError(ERR_FAIL_EMAIL_TMP_FILE, -1, __LINE__, kUnit, path.c_str());
        return 0;
    }
    const std::string text = messageFileText(toName ? toName : "", toAddress, body ? body : "", subject ? subject : "");
    const bool written = kelvrida_internal::writeFull(fd, text.data(), text.size());
    // Closed even after a failed write. The result counts too, since some write errors show up
    // only on closing.
    const bool closed = kelvrida_internal::closeFile(fd);
    if (!written || !closed) {
        kelvrida_internal::removeFile(path.c_str());
        ShowError(ERR_FAIL_EMAIL_TMP_FILE, -1, __LINE__, kUnit, path.c_str());
        return 0;
    }

    const std::string program = Options.getSendmailPath();
    bool ran;
    // sendmail gets the message on standard input and the recipient as its argument; the other
    // style gets the file's path and the header values as arguments, with no redirected input.
    if (style == STYLE_SENDMAIL) {
        ran = runMailProgram({program, toAddress}, path.c_str());
    } else {
        ran = runMailProgram(
            {program, path, "-to", toAddress, "-subject", subject ? subject : "", "-from", Options.getEmailFromUser()},
            nullptr);
    }
    kelvrida_internal::removeFile(path.c_str());
    return ran ? 1 : 0;
}

// The file stem matters just to the two transports that write a message file. An unknown transport
// returns 0 without an error message.
int sendByTransport(const char* toName, const char* toAddress, const char* body, const char* subject,
                    const char* fileStem) {
    switch (Options.getMailTransport()) {
    case MAIL_CMC: return sendMailByCMC(toName, toAddress, body, subject);
    case MAIL_MAPI: return sendMailByMapi(toName, toAddress, body, subject);
    case MAIL_SENDMAIL: return sendMailBySendMail(toName, toAddress, body, subject, fileStem);
    case MAIL_BLAT: return sendMailByBlat(toName, toAddress, body, subject, fileStem);
    default: return 0;
    }
}

}  // namespace

// Text without a character that needs encoding is returned unchanged: "A. Smith" stays, while
// "Smith, A." becomes "=?iso-8859-1?Q?Smith=2C=20A=2E?=". Null gives an empty string.
std::string escapeString_RFC2047(const char* text) {
    if (!text || !*text) return std::string();
    bool encode = false;
    for (const char* p = text; *p && !encode; ++p) encode = needsEncoding(static_cast<unsigned char>(*p));
    if (!encode) return text;
    std::string result = kEncodedWordStart;
    for (const char* p = text; *p; ++p) {
        // The unsigned type keeps a byte of 0xE9 at two hex digits; a negative char would be
        // widened and overflow the four-byte buffer's room.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (passesUnencoded(c)) {
            result += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "=%02X", c);
            result += hex;
        }
    }
    return result + kEncodedWordEnd;
}

int sendMailByCMC(const char*, const char*, const char*, const char*) { return 0; }

int sendMailByMapi(const char*, const char*, const char*, const char*) {
    ShowError(ERR_MAPI_FAIL, -1, __LINE__, kUnit);
    return 0;
}

int sendMailBySendMail(const char* toName, const char* toAddress, const char* body, const char* subject,
                       const char* fileStem) {
    return sendThroughMailProgram(STYLE_SENDMAIL, toName, toAddress, body, subject, fileStem);
}

int sendMailByBlat(const char* toName, const char* toAddress, const char* body, const char* subject,
                   const char* fileStem) {
    return sendThroughMailProgram(STYLE_BLAT, toName, toAddress, body, subject, fileStem);
}

// Returns 0 without sending when no address is set or error mail is switched off.
int sendErrorMessageByMail(const char* text) {
    const std::string address = Options.getErrMessageEmailTo();
    if (address.empty() || !Options.isEmailErrorsEnabled()) return 0;
    if (address.find('\0') != std::string::npos) return 0;  // an address holding NUL is refused, not cut short
    // The null stem makes createMessageFile() build a name from the configured pattern, so several
    // alerts can be under way at once.
    return sendByTransport(kAdministratorName, address.c_str(), text, kAlertSubject, nullptr);
}

int sendResultsByMail(const char* userName, const char* emailAddress, const char* searchTitle, const char* database,
                      const char* resultsFile) {
    // Encoded because the name goes into the To line, where a comma or an angle bracket would be
    // read as part of the address syntax.
    const std::string name = encodedName(userName);
    if (!emailAddress || !*emailAddress) return 0;

    const std::string file = std::string(resultsFile ? resultsFile : "").substr(0, kMaxLink);
    std::string link = file;
    if (Options.isEncryptURL()) {
        // Room for the file text and its terminator, so the scrambled form must not be longer than
        // the original.
        std::vector<char> scrambled(file.size() + 1);
        encryptIntRelFilename(file.c_str(), scrambled.data(), 0);
        link = scrambled.data();
    }
    // The last two values form the link: the results URL, then "?file=", then the plain or
    // scrambled file name. An empty title is replaced by a fixed text.
    const std::string body = formattedText(kResultsBodyFormat, searchTitle && *searchTitle ? searchTitle : kNoTitle,
                                           database ? database : "", kDisconnectedLine1, kDisconnectedLine2,
                                           Options.getResultsFullURL().c_str(), link.c_str());
    // The full, unscrambled file name serves as the stem, so the message file is named after the
    // results.
    return sendByTransport(name.c_str(), emailAddress, body.c_str(), kResultsSubject, resultsFile);
}
