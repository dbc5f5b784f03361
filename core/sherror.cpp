// Numbered messages: formatting, display, the error log, the monitor log, the
// inter-process log, the texts kept for the results file and the terminating
// exit.
#include "sherror.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "CTxtTransformer.h"
#include "core_hooks.h"
#include "posix_io.h"
#include "printf_directive.h"
#include "qv_fileutil.h"
#include "string_helpers.h"

namespace {

using kelvrida_internal::PrintfLength;

// Turns a message number and its arguments into text and carries out what the number's category
// asks for. The number indexes errors, whose category indexes errorInfo, and the flags there
// choose among logs, page, mail, kept texts and exit. ShowError measures the arguments, formats
// them twice, plain for logs and mail and HTML-escaped for page and results file, and passes both
// texts to carryOutActions; DisplayError goes there directly with a finished text. Display mode
// and exit hook are process-wide, so they must be set before the messages they should affect. The
// last functions print the whole table.
const char* const UNKNOWN_NUMBER_TEXT = "Unknown error number";
// Category under which a number outside the table is shown and logged.
const int UNKNOWN_NUMBER_CATEGORY = 12;

const size_t FRAME_BUFFER = 500;      // messages up to this length need no heap
const size_t LARGEST_MESSAGE = 5000;  // longer messages are cut
// The mail is cut to 4351 characters plus terminator, header included. That is below
// LARGEST_MESSAGE, so a very long message is shorter in the mail than in the error log.
const size_t MAIL_BUFFER = 4352;
const int MAX_KEPT_TEXTS = 100;

// Process-wide state: display mode, exit hook, kept texts.
bool terminalMode = false;
void (*exitHook)(int) = nullptr;
// Slots below keptCount own heap copies that are neither freed nor replaced, so a pointer given
// out by GetErrorForIntermediateFile stays valid until the process ends.
char* keptTexts[MAX_KEPT_TEXTS];
int keptCount = 0;
// Set while the error log is being written: a lock failure reported from
// there must not write the error log again.
bool writingErrorLog = false;

// Number 0 counts as known. This test must come before an index into errors, since callers may
// pass any int.
bool isKnownNumber(int num) { return num >= 0 && num < NUM_ERROR_MESSAGES; }

// The result is used directly as an index into errorInfo, so that table needs an entry for
// UNKNOWN_NUMBER_CATEGORY too.
int categoryOf(int num) { return isKnownNumber(num) ? errors[num].category : UNKNOWN_NUMBER_CATEGORY; }

// The base name the logs show: after the last backslash (or, without one,
// the last slash), cut at its first dot, at most 255 characters.
std::string baseName(const char* file) {
    if (!file) return std::string();
    // A backslash anywhere wins over the slashes: "src\a/b.cpp" gives "a/b", while "src/b.cpp"
    // gives "b".
    const char* start = strrchr(file, '\\');
    if (!start) start = strrchr(file, '/');
    start = start ? start + 1 : file;
    // The first dot ends the name, not the last: "a.tab.c" gives "a", and a name that starts with
    // a dot gives an empty string.
    size_t len = strcspn(start, ".");
    if (len > 255) len = 255;
    return std::string(start, len);
}

// The time as ctime gives it, with or without its line end.
std::string timeText(time_t when, bool withLineEnd) {
    // ctime_r writes through the pointer without knowing the size and needs at least 26 bytes.
    char buf[64];
    // A time that cannot be converted still yields the line end when one was asked for, so the
    // layout of an entry does not change.
    if (!ctime_r(&when, buf)) return withLineEnd ? "\n" : "";
    std::string text(buf);
    if (!withLineEnd && !text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The text with "<" and ">" as entities, as the error and monitor logs keep it.
std::string logEscaped(const char* text) {
    // Null is turned into an empty text first. An ampersand stays as it is, unlike in escapeHtml,
    // which serves the page.
    CTxtTransformer escaped(text ? text : "");
    escaped.EscapeTransform();
    return escaped.text() ? escaped.text() : "";
}

// Appends a line to a log that takes no lock, in one write. A log that
// cannot be opened as a regular file of its own is skipped.
void appendToUnlockedLog(const std::string& path, const std::string& line) {
    const kelvrida_internal::OpenedFile opened = kelvrida_internal::openLogForAppend(path.c_str());
    if (!opened) return;
    kelvrida_internal::ScopedDescriptor log(opened.fd);
    (void)kelvrida_internal::writeFull(log.get(), line.data(), line.size());
}

// Works in one pass over the source, so the ampersand of an entity just written is not escaped
// again. The text must not be null.
std::string escapeHtml(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += *p;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Formatting. The formats come from the table, so the arguments are read by
// walking the format: every conversion takes exactly the argument its letter
// and length modifier name, and the output never passes the buffer's end.

struct Conversion {
    // A terminated copy of one directive alone, so that snprintf can be called with it and exactly
    // one value.
    char directive[48];  // "%" flags width precision length letter
    char letter = 0;
    kelvrida_internal::PrintfLength length = kelvrida_internal::PrintfLength::kNone;
    // Each star means that one more int stands before the value in the argument list. Whoever
    // walks the arguments must read it, or all later reads are shifted.
    bool starWidth = false;
    bool starPrecision = false;
};

// The directives of the message table: the standard grammar, any
// conversion letter of the platform's printf.
const kelvrida_internal::PrintfDialect MESSAGE_DIALECT = {"cCdiouxXeEfFgGaAnpsS", "-+0# '0123456789.*hljztLq", 0, true};

// Reads a conversion starting at the '%' at p. Answers the position after it,
// or null when the text there is not a conversion.
const char* parseConversion(const char* p, Conversion& conv) {
    // The scan alone decides what a conversion is. calculateMessageLength and formatMessage both
    // come through here, so they agree on which arguments exist.
    const kelvrida_internal::PrintfDirective d = kelvrida_internal::scanPrintfDirective(p, MESSAGE_DIALECT);
    if (d.scan != kelvrida_internal::PrintfScan::kConversion) return nullptr;
    size_t n = static_cast<size_t>(d.end - d.begin);
    if (n > sizeof(conv.directive) - 1) n = sizeof(conv.directive) - 1;
    memcpy(conv.directive, d.begin, n);
    conv.directive[n] = '\0';
    conv.letter = d.conversion;
    conv.length = d.length;
    conv.starWidth = d.starWidth;
    conv.starPrecision = d.starPrecision;
    return d.end;
}

// Appends to a caller's buffer and keeps pos_ below size_ with a terminator at pos_. The room
// handed to snprintf is therefore at least one byte, and once the buffer is full further output is
// dropped. The size must be at least 1, because the constructor already writes the terminator.
class BoundedText {
public:
    BoundedText(char* buf, size_t size) : buf_(buf), size_(size) { buf_[0] = '\0'; }
    void put(char c) {
        if (pos_ + 1 < size_) {
            buf_[pos_++] = c;
            buf_[pos_] = '\0';
        }
    }
    template <typename T>
    void putf(const char* directive, T value) {
        advance(snprintf(buf_ + pos_, size_ - pos_, directive, value));
    }
    template <typename T>
    void putf(const char* directive, int a, T value) {
        advance(snprintf(buf_ + pos_, size_ - pos_, directive, a, value));
    }
    template <typename T>
    void putf(const char* directive, int a, int b, T value) {
        advance(snprintf(buf_ + pos_, size_ - pos_, directive, a, b, value));
    }

private:
    void advance(int written) {
        // snprintf answers the length it wanted, not what fitted. With size_ 10 and pos_ 6, a
        // value of 8 characters gives 14, which is pulled back to 9, the place of the terminator.
        // A negative answer means an error and moves nothing.
        if (written <= 0) return;
        pos_ += static_cast<size_t>(written);
        if (pos_ >= size_) pos_ = size_ - 1;
    }
    char* buf_;
    size_t size_;
    size_t pos_ = 0;
};

// Passes the star values before the value, in the order snprintf reads them. T must be exactly the
// type the directive names, because snprintf cannot check it.
template <typename T>
void putWithStars(BoundedText& out, const Conversion& conv, int stars[2], int nStars, T value) {
    if (nStars == 0)
        out.putf(conv.directive, value);
    else if (nStars == 1)
        out.putf(conv.directive, stars[0], value);
    else
        out.putf(conv.directive, stars[0], stars[1], value);
}

// The list is taken by reference so that the caller's position moves past the value read here.
// With a copy, the next conversion could read the same argument again.
void putSignedArg(BoundedText& out, const Conversion& conv, int* stars, int nStars, va_list& args) {
    switch (conv.length) {
    case PrintfLength::kLong: putWithStars(out, conv, stars, nStars, va_arg(args, long)); break;
    case PrintfLength::kLongLong: putWithStars(out, conv, stars, nStars, va_arg(args, long long)); break;
    case PrintfLength::kIntMax: putWithStars(out, conv, stars, nStars, va_arg(args, intmax_t)); break;
    case PrintfLength::kSize: putWithStars(out, conv, stars, nStars, va_arg(args, ssize_t)); break;
    case PrintfLength::kPtrDiff: putWithStars(out, conv, stars, nStars, va_arg(args, ptrdiff_t)); break;
    // Covers the lengths not listed above. A char or short passed through an ellipsis arrives
    // promoted to int, so int is the type to read.
    default: putWithStars(out, conv, stars, nStars, va_arg(args, int)); break;
    }
}

// The unsigned twin of putSignedArg. The lengths must stay in step in both, since each case has to
// read the type that the directive tells snprintf to expect.
void putUnsignedArg(BoundedText& out, const Conversion& conv, int* stars, int nStars, va_list& args) {
    switch (conv.length) {
    case PrintfLength::kLong: putWithStars(out, conv, stars, nStars, va_arg(args, unsigned long)); break;
    case PrintfLength::kLongLong: putWithStars(out, conv, stars, nStars, va_arg(args, unsigned long long)); break;
    case PrintfLength::kIntMax: putWithStars(out, conv, stars, nStars, va_arg(args, uintmax_t)); break;
    case PrintfLength::kSize: putWithStars(out, conv, stars, nStars, va_arg(args, size_t)); break;
    case PrintfLength::kPtrDiff: putWithStars(out, conv, stars, nStars, va_arg(args, ptrdiff_t)); break;
    default: putWithStars(out, conv, stars, nStars, va_arg(args, unsigned int)); break;
    }
}

// Formats `format` with the arguments into buf (size bytes, always
// terminated, cut when too long). With escapeArgs, "<", ">" and "&" in the
// string arguments are written as HTML entities.
void formatMessage(char* buf, size_t size, const char* format, va_list args, bool escapeArgs) {
    BoundedText out(buf, size);
    // Walks a copy, so the caller's list still stands at the first argument afterwards.
    // formatAndCarryOut relies on this when it formats the same arguments twice.
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        // A doubled percent sign takes no argument, so it is dealt with before the directive is
        // parsed.
        if (p[1] == '%') {
            out.put('%');
            p += 2;
            continue;
        }
        Conversion conv;
        const char* next = parseConversion(p, conv);
        if (!next) {
            // Not a conversion: written as it stands, no argument is read.
            out.put(*p++);
            continue;
        }
        p = next;
        int stars[2];
        int nStars = 0;
        // Width comes before precision, as in printf. For "%*.*f" with 8, 2 and 3.14159, stars
        // becomes {8, 2} and the double is read next.
        if (conv.starWidth) stars[nStars++] = va_arg(ap, int);
        if (conv.starPrecision) stars[nStars++] = va_arg(ap, int);
        switch (conv.letter) {
        case 'd':
        case 'i': putSignedArg(out, conv, stars, nStars, ap); break;
        case 'o':
        case 'u':
        case 'x':
        case 'X': putUnsignedArg(out, conv, stars, nStars, ap); break;
        case 'c':
            if (conv.length == PrintfLength::kLong) {
                putWithStars(out, conv, stars, nStars, va_arg(ap, wint_t));
            } else {
                int c = va_arg(ap, int);
                // strchr also finds the terminator of its string, so a zero character would count
                // as a match without the c != 0 test.
                if (escapeArgs && c != 0 && strchr("<>&", c)) {
                    // The character as its entity, in the conversion's width.
                    std::string entity = escapeHtml(std::string(1, static_cast<char>(c)).c_str());
                    // An entity is several characters, so the closing letter changes from c to s
                    // while flags and width stay. "%-6c" with '<' becomes "%-6s" and prints the
                    // four characters of "&lt;" and two blanks.
                    conv.directive[strlen(conv.directive) - 1] = 's';
                    putWithStars(out, conv, stars, nStars, entity.c_str());
                } else {
                    putWithStars(out, conv, stars, nStars, c);
                }
            }
            break;
        // A wide character is passed as wint_t, the type that wchar_t promotes to, and not as
        // wchar_t.
        case 'C': putWithStars(out, conv, stars, nStars, va_arg(ap, wint_t)); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (conv.length == PrintfLength::kLongDouble)
                putWithStars(out, conv, stars, nStars, va_arg(ap, long double));
            else
                putWithStars(out, conv, stars, nStars, va_arg(ap, double));
            break;
        case 'p': putWithStars(out, conv, stars, nStars, va_arg(ap, void*)); break;
        case 'n':
            // Never writes through the argument.
            (void)va_arg(ap, void*);
            break;
        case 's':
        case 'S':
            if (conv.length == PrintfLength::kLong) {
                // Null is replaced here because printf leaves a null string argument undefined.
                // The wide case is not HTML-escaped.
                const wchar_t* w = va_arg(ap, const wchar_t*);
                putWithStars(out, conv, stars, nStars, w ? w : L"(null)");
            } else {
                const char* s = va_arg(ap, const char*);
                if (!s) s = "(null)";
                if (conv.letter == 'S') {
                    // %S names a narrow string here, as %s does.
                    conv.directive[strlen(conv.directive) - 1] = 's';
                }
                // Most of the work is avoided when there is nothing to escape: the string is then
                // printed directly, without a copy.
                if (escapeArgs && strpbrk(s, "<>&")) {
                    std::string escaped = escapeHtml(s);
                    putWithStars(out, conv, stars, nStars, escaped.c_str());
                } else {
                    putWithStars(out, conv, stars, nStars, s);
                }
            }
            break;
        }
    }
    va_end(ap);
}

// A text buffer for one message: the caller's frame for short messages, the
// heap for longer ones (never more than LARGEST_MESSAGE + 1 bytes).
class MessageBuffer {
public:
    // An estimate up to 500 uses the frame. 600 allocates 601 bytes, the extra one for the
    // terminator, and 9000 is held to 5001, so formatMessage cuts the text at 5000 characters.
    explicit MessageBuffer(size_t estimate) {
        if (estimate > FRAME_BUFFER) {
            size_ = (estimate > LARGEST_MESSAGE ? LARGEST_MESSAGE : estimate) + 1;
            heap_.reset(new char[size_]);
        }
        data()[0] = '\0';
    }
    // Tests heap_ on each call instead of storing a pointer to frame_, which would point into the
    // wrong object if this one were ever relocated.
    char* data() { return heap_ ? heap_.get() : frame_; }
    size_t size() const { return size_; }

private:
    char frame_[FRAME_BUFFER];
    std::unique_ptr<char[]> heap_;
    size_t size_ = FRAME_BUFFER;
};

// ---------------------------------------------------------------------------
// The actions.

void appendToErrorLog(int num, int job, int line, const std::string& base, const std::string& when, const char* text) {
    if (writingErrorLog) return;
    std::string path = kelvrida_internal::errorLogFilePath();
    const kelvrida_internal::OpenedFile opened = kelvrida_internal::openLogForAppend(path.c_str());
    if (!opened) return;
    kelvrida_internal::ScopedDescriptor log(opened.fd);
    std::string entry = kelvrida_internal::formattedText("Error [M%05d - Job %d - X%05d:%s] - %s", num, job, line,
                                                         base.c_str(), when.c_str());
    entry += "   - ";
    entry += logEscaped(text);
    entry += "\n\n";
    // Set only after the log was opened and the entry built, so the early returns above cannot
    // leave it set. It must be cleared again below, or later messages would be missing from the
    // error log.
    writingErrorLog = true;
    (void)lockFile(log.get(), 0, 4, true);
    // The whole entry reaches the file before another process may write.
    (void)kelvrida_internal::writeFull(log.get(), entry.data(), entry.size());
    (void)unlockFile(log.get(), 0, 4);
    writingErrorLog = false;
}

void showOnPage(int num, const ERROR_CATEGORY& category, const char* text) {
    // In terminal mode only terminating messages are printed, with number and text and without the
    // category's header and footer. Other messages leave no output here, though the remaining
    // actions still run.
    if (terminalMode) {
        if (category.flags & ACTION_TERMINATE) {
            printf("FATAL_ERROR: M%05d\n", num);
            printf("%s [M%05d]<BR>\n", text, num);
        }
    } else {
        // Header and footer are optional, and null means that the category has none. They enclose
        // the text, so their order around it matters.
        if (category.header) printf("%s<BR>\n", category.header);
        if (category.flags & ACTION_NO_NUMBER)
            printf("%s<BR>\n", text);
        else
            printf("%s [M%05d]<BR>\n", text, num);
        if (category.footer) printf("%s<BR>\n", category.footer);
    }
    fflush(stdout);
}

void mailToAdministrator(int num, int job, int line, const std::string& base, const std::string& when,
                         const char* text) {
    char buf[MAIL_BUFFER];
    snprintf(buf, sizeof(buf), "Error [M0%4d - Job %d - X%4d:%s] - %s\n%s\n\n", num, job, line, base.c_str(),
             when.c_str(), text);
    (void)kelvrida_internal::mailToAdministrator(buf);
}

void keepForResultsFile(const char* text) {
    // Once 100 texts are kept, later ones are dropped and the first ones stay.
    if (keptCount >= MAX_KEPT_TEXTS) return;
    size_t len = strlen(text);
    // The text has to be copied, because on the way from ShowError it lives in a MessageBuffer
    // that is gone when formatAndCarryOut returns.
    char* copy = new char[len + 1];
    memcpy(copy, text, len + 1);
    keptTexts[keptCount++] = copy;
}

// Runs the exit hook, then the runtime shut-down, then exit. The hook receives the message number
// itself, not the exit status made from it.
[[noreturn]] void terminateProcess(int num, int job) {
    // A terminating message raised by the hook or the shut-down itself ends
    // the process at once rather than running them again.
    static bool terminating = false;
    // The system keeps only the low eight bits of a status, so 256 would arrive as 0 and look like
    // success. Number 0, negative numbers and those above 255 therefore all end with 255.
    int status = num >= 1 && num <= 255 ? num : 255;
    if (terminating) exit(status);
    terminating = true;
    if (exitHook) exitHook(num);
    (void)kelvrida_internal::shutDownRuntime(job);
    exit(status);
}

// Carries out the category's actions. `logText` goes to the logs and the mail
// (the error and monitor logs escape its angle brackets); `shownText`, whose
// arguments are HTML-escaped, goes to the page and the results file.
void carryOutActions(int num, int job, int line, const char* file, const char* logText, const char* shownText) {
    // Taken once, so that the error log and the mail carry the same time. The monitor and
    // inter-process logs take their own when they are written.
    time_t now = time(nullptr);
    std::string base = baseName(file);
    std::string when = timeText(now, true);
    const ERROR_CATEGORY& category = errorInfo[categoryOf(num)];
    int flags = category.flags;

    // This flag and ACTION_HIDE switch an action off, while the other flags tested here switch one
    // on. A category with no flags is logged and shown, and nothing more.
    if (!(flags & ACTION_NO_ERROR_LOG)) appendToErrorLog(num, job, line, base, when, logText);
    if (!(flags & ACTION_HIDE)) showOnPage(num, category, shownText);
    if (flags & ACTION_MAIL) mailToAdministrator(num, job, line, base, when, logText);
    if (flags & ACTION_RESULTS_FILE) keepForResultsFile(shownText);
    if (flags & ACTION_MONITOR_LOG) writeToMonitorLogFile(logText);
    if (flags & ACTION_IPC_LOG) writeToIPCLogFile(logText, job, line, base.c_str());
    // Must stay last: it does not return, so an action placed after it would be lost for
    // terminating messages.
    if (flags & ACTION_TERMINATE) terminateProcess(num, job);
}

void formatAndCarryOut(int num, int job, int line, const char* file, va_list args) {
    const char* format = getErrorString(num);
    // Without a table row nothing tells which types the arguments have, so none is read and the
    // fixed text serves for both outputs.
    if (!isKnownNumber(num)) {
        carryOutActions(num, job, line, file, format, format);
        return;
    }
    va_list estimateArgs;
    va_copy(estimateArgs, args);
    // One estimate sizes both buffers. It is made from the arguments before HTML escaping.
    int estimate = calculateMessageLength(format, estimateArgs);
    va_end(estimateArgs);

    MessageBuffer logText(static_cast<size_t>(estimate));
    MessageBuffer shownText(static_cast<size_t>(estimate));
    // args can be used for both calls only because formatMessage walks a copy of its own.
    formatMessage(logText.data(), logText.size(), format, args, false);
    formatMessage(shownText.data(), shownText.size(), format, args, true);
    carryOutActions(num, job, line, file, logText.data(), shownText.data());
}

// Writes `text` in lines of at most 70 characters, broken at blanks.
void writeWrapped(const char* text, const char* lineFormat) {
    const size_t width = 70;
    const char* p = text ? text : "";
    while (*p) {
        size_t len = strlen(p);
        size_t cut = len;
        if (len > width) {
            cut = width;
            // k ends just after the last blank within the first 70 characters. With that blank at
            // index 64, k is 65 and the line takes 65 characters. If there is no blank, k reaches
            // 0 and the word is cut hard at 70.
            size_t k = width;
            while (k > 0 && p[k - 1] != ' ') --k;
            if (k > 0) cut = k;
        }
        // The piece may end in the blank it was broken at. Further blanks are skipped below, so
        // the next line starts with a word.
        std::string piece(p, cut);
        printf(lineFormat, piece.c_str());
        p += cut;
        while (*p == ' ') ++p;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

CTxtTransformer::CTxtTransformer(const char* text) {
    // Takes a private copy, so the caller's text may change or go away afterwards. For null
    // nothing is allocated, and EscapeTransform then does nothing.
    if (text) {
        size_t len = strlen(text);
        text_ = new char[len + 1];
        memcpy(text_, text, len + 1);
    }
}

CTxtTransformer::~CTxtTransformer() { delete[] text_; }

// Replaces only the angle brackets. The result contains none, so a second call leaves the text
// unchanged.
void CTxtTransformer::EscapeTransform() {
    if (!text_) return;
    size_t len = strlen(text_);
    // One character becomes at most four, so four times the length plus the terminator is enough:
    // "<<" needs 8 + 1 bytes.
    char* escaped = new char[len * 4 + 1];
    char* out = escaped;
    for (const char* p = text_; *p; ++p) {
        if (*p == '<') {
            memcpy(out, "&lt;", 4);
            out += 4;
        } else if (*p == '>') {
            memcpy(out, "&gt;", 4);
            out += 4;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    // The old text can go only now, because the loop above was still reading from it.
    delete[] text_;
    text_ = escaped;
}

// ---------------------------------------------------------------------------

const char* getErrorString(int num) { return isKnownNumber(num) ? errors[num].format : UNKNOWN_NUMBER_TEXT; }

// Estimates the size of a message before it is formatted: the format's length, 100 spare
// characters for numbers and the like, and the length of each string argument. "File %s missing"
// with "a.txt" gives 15 + 100 + 5 = 120, which fits the frame of a MessageBuffer.
int calculateMessageLength(const char* format, va_list args) {
    size_t total = strlen(format) + 100;
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        Conversion conv;
        const char* next = parseConversion(p, conv);
        if (!next) {
            ++p;
            continue;
        }
        p = next;
        // Arguments that add nothing to the total must still be read, or the next string would be
        // fetched from the wrong place.
        if (conv.starWidth) (void)va_arg(ap, int);
        if (conv.starPrecision) (void)va_arg(ap, int);
        switch (conv.letter) {
        case 's':
        case 'S':
            if (conv.length == PrintfLength::kLong) {
                const wchar_t* w = va_arg(ap, const wchar_t*);
                // Counts the most bytes a wide character can take when converted. The 6 is the
                // length of "(null)", which formatMessage prints for a null pointer.
                total += w ? wcslen(w) * MB_LEN_MAX : 6;
            } else {
                const char* s = va_arg(ap, const char*);
                total += s ? strlen(s) : 6;
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (conv.length == PrintfLength::kLongDouble)
                (void)va_arg(ap, long double);
            else
                (void)va_arg(ap, double);
            break;
        case 'p':
        case 'n': (void)va_arg(ap, void*); break;
        case 'c':
        case 'C':
            if (conv.letter == 'C' || conv.length == PrintfLength::kLong)
                (void)va_arg(ap, wint_t);
            else
                (void)va_arg(ap, int);
            break;
        default:
            // The value is thrown away and only the step past it matters, so the wide lengths
            // share one read.
            if (conv.length == PrintfLength::kLong || conv.length == PrintfLength::kLongLong ||
                conv.length == PrintfLength::kIntMax || conv.length == PrintfLength::kSize ||
                conv.length == PrintfLength::kPtrDiff)
                (void)va_arg(ap, long long);
            else
                (void)va_arg(ap, int);
            break;
        }
        // Held down after each conversion, so that the sum stays within the int returned.
        // MessageBuffer caps far lower anyway.
        if (total > 1000000) total = 1000000;
    }
    va_end(ap);
    return static_cast<int>(total);
}

// The arguments must match the conversions in the table's format for num, as the compiler cannot
// check them. For a category with ACTION_TERMINATE the call does not return.
void ShowError(int num, int job, int line, const char* file, ...) {
    va_list args;
    va_start(args, file);
    formatAndCarryOut(num, job, line, file, args);
    va_end(args);
}

void showErrorMessagePlusErrno(int num, int line, const char* file, const char* text) {
    // errno has to be turned into text before anything else runs, since later library calls may
    // change it. The string keeps a copy because strerror's buffer can be reused.
    std::string systemText = strerror(errno);
    ShowError(num, -1, line, file, text ? text : "", systemText.c_str());
}

// Builds the same text as an error log entry but carries out no action. An unknown number gives
// only the fixed text, without the header.
std::string GetErrorMsg(int num, int job, int line, const char* file, ...) {
    if (!isKnownNumber(num)) return UNKNOWN_NUMBER_TEXT;
    char head[FRAME_BUFFER];
    snprintf(head, sizeof(head), "Error [M%05d - Job %d - X%05d:%s] - %s   - ", num, job, line, baseName(file).c_str(),
             timeText(time(nullptr), true).c_str());
    std::string result(head);

    va_list args;
    va_start(args, file);
    va_list estimateArgs;
    va_copy(estimateArgs, args);
    int estimate = calculateMessageLength(errors[num].format, estimateArgs);
    va_end(estimateArgs);
    MessageBuffer text(static_cast<size_t>(estimate));
    formatMessage(text.data(), text.size(), errors[num].format, args, false);
    va_end(args);

    // Only the formatted message is escaped; the header is put in front as it is.
    CTxtTransformer escaped(text.data());
    escaped.EscapeTransform();
    result += escaped.text();
    return result;
}

// The text is final: a percent sign in it is plain text and no arguments are read. num still
// chooses the category, and with it the actions, so this call can end the process as well.
void DisplayError(int num, int job, int line, const char* file, const char* text) {
    if (!text) text = "";
    carryOutActions(num, job, line, file, text, text);
}

// Drops the line end of the time, so that the whole entry is written as one line.
void writeToMonitorLogFile(const char* text) {
    appendToUnlockedLog(kelvrida_internal::monitorLogFilePath(),
                        timeText(time(nullptr), false) + " - " + logEscaped(text) + "\n");
}

void writeToIPCLogFile(const char* text, int job, int line, const char* file) {
    // The text goes in without escaping, unlike in the monitor log. A null file or text is written
    // as an empty string.
    appendToUnlockedLog(
        kelvrida_internal::ipcLogFilePath(),
        kelvrida_internal::formattedText("%s Job %5d  %s %d - %s\n", timeText(time(nullptr), false).c_str(), job,
                                         file ? file : "", line, text ? text : ""));
}

int GetNumErrorsForIntermediateFile() { return keptCount; }

// Valid indices run from 0 to GetNumErrorsForIntermediateFile() - 1, and others give null. The
// text stays owned by keptTexts, so the caller must not free it.
const char* GetErrorForIntermediateFile(int i) {
    if (i < 0 || i >= keptCount) return nullptr;
    return keptTexts[i];
}

// There is one hook only: a new one replaces the last, and null removes it. It runs before the
// runtime is shut down.
void setShowErrorOnExitFunction(void (*hook)(int)) { exitHook = hook; }

void setErrorHandlerMode(bool mode) { terminalMode = mode; }

// ---------------------------------------------------------------------------
// Developer dumps.

namespace {

// The format with each conversion replaced by the next argument description.
void printFormatWithArguments(const ERROR_MESSAGE& row) {
    std::string args = row.arguments ? row.arguments : "";
    std::vector<std::string> tokens;
    size_t start = 0;
    while (!args.empty()) {
        // Splits at each comma: "a,b" gives the tokens "a" and "b". Empty descriptions give no
        // token, and percent signs in the format are then printed as they stand.
        size_t comma = args.find(',', start);
        tokens.push_back(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    size_t next = 0;
    const char* conversionLetters = "cCdiouxXeEfgGnpsS";
    for (const char* p = row.format; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            putchar('%');
            ++p;
        } else if (*p == '%' && next < tokens.size()) {
            fputs(tokens[next++].c_str(), stdout);
            while (p[1] && strchr(conversionLetters, p[1])) ++p;
        } else {
            putchar(*p);
        }
    }
}

// Describes six of the flags; ACTION_NO_NUMBER and ACTION_IPC_LOG have no line here.
void printActions(int flags) {
    fputs(flags & ACTION_HIDE ? "<LI>Don't show message to end user</LI>\n" : "<LI>Show message to end user</LI>\n",
          stdout);
    fputs(flags & ACTION_TERMINATE ? "<LI>Terminate search</LI>\n" : "<LI>Don't terminate search</LI>\n", stdout);
    fputs(flags & ACTION_NO_ERROR_LOG ? "<LI>Message not put into errorlog.txt file</LI>\n"
                                      : "<LI>Message put into errorlog.txt file</LI>\n",
          stdout);
    fputs(flags & ACTION_MONITOR_LOG ? "<LI>Message put into monitor.log file</LI>\n"
                                     : "<LI>Message not put into monitor.log file</LI>\n",
          stdout);
    fputs(flags & ACTION_MAIL ? "<LI>Message emailed to the Vornix administrator</LI>\n"
                              : "<LI>Message not emailed to the Vornix administrator</LI>\n",
          stdout);
    fputs(flags & ACTION_RESULTS_FILE ? "<LI>Message put into the search results file</LI>\n"
                                      : "<LI>Message not put into the search results file</LI>\n",
          stdout);
}

}  // namespace

void printAllErrorMessages() {
    fputs("<HTML>\n", stdout);
    fputs("<HEAD><TITLE>Vornix Errors</TITLE></HEAD>\n", stdout);
    fputs("<BODY>\n", stdout);
    // Starts at 1, so message 0 is left out here, while outputMessagesToMsgFile includes it.
    for (int i = 1; i < NUM_ERROR_MESSAGES; ++i) {
        const ERROR_MESSAGE& row = errors[i];
        printf("<H1>M%05d</H1>\n", i);
        fputs("<H2>", stdout);
        printFormatWithArguments(row);
        fputs("</H2>\n", stdout);
        fputs("<H3>Further help:</H3>\n", stdout);
        fputs(row.help, stdout);
        fputs("<H3>Actions:</H3>\n", stdout);
        fputs("<UL>\n", stdout);
        printActions(errorInfo[row.category].flags);
        fputs("</UL>\n", stdout);
        fputs("<HR>\n", stdout);
        // The table is indexed by position, so each row's number must equal its index. The row of
        // X marks an entry where the two differ.
        if (row.number != i) fputs("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\n", stdout);
    }
    fputs("</BODY>\n", stdout);
    fputs("</HTML>\n", stdout);
    fflush(stdout);
}

void outputMessagesToMsgFile() {
    for (int i = 0; i < NUM_ERROR_MESSAGES; ++i) {
        const ERROR_MESSAGE& row = errors[i];
        printf("<ID> %05d\n", i);
        // 70 is also the width used by writeWrapped, so a format that fits one line stays on the
        // line of its tags.
        if (strlen(row.format) <= 70) {
            printf("    <MSG> %s </MSG>\n", row.format);
        } else {
            fputs("    <MSG>\n", stdout);
            writeWrapped(row.format, "        %s\n");
            fputs("    </MSG>\n", stdout);
        }
        fputs("    <HELP>\n", stdout);
        writeWrapped(row.help, "        %s\n");
        fputs("    </HELP>\n", stdout);
        std::string args = row.arguments ? row.arguments : "";
        size_t pos = 0;
        while (pos < args.size()) {
            // Cutting at both brackets leaves the descriptions and the commas between them.
            // "[name],[size]" gives an empty piece, "name", ",", and again an empty piece or
            // "size"; the empty ones and those starting with a comma are skipped.
            size_t end = args.find_first_of("[]", pos);
            std::string piece = args.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (!piece.empty() && piece[0] != ',') printf("    <REP_TEXT> [%s] </REP_TEXT>\n", piece.c_str());
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        printf("    <SEVERITY> %s </SEVERITY>\n",
               (errorInfo[row.category].flags & ACTION_TERMINATE) ? "fatal" : "warning");
        fputs("</ID>\n\n", stdout);
    }
    fflush(stdout);
}
