// The error list: recording with the severity filter, folding of repeats,
// the comma-separated log file, and the bounded formatter.
#include "qv_errs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "error_code_table.h"
#include "posix_io.h"
#include "printf_directive.h"

namespace quelto_varnhal {

// The first %s takes the finished message and the second the system's text for the errno value.
const char* const errInfoString = "%s. OS returned the following error: %s";

namespace {

const int kTextBufferSize = 2048;
const char* const kLogHeader = "Date, IP_address, Error_number, Severity, session_name, user_id, message\n";

// A field of the comma-separated log: enclosed in double quotes, inner
// quotes doubled, CR and LF removed, so a line always stays one record.
std::string quotedLogField(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        // A value of say "hi" comes out as "say ""hi""", and a line break inside it simply
        // disappears, joining the text on both sides.
        if (c == '\r' || c == '\n') continue;
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// The local time as asctime gives it, without its line end.
std::string logTimeText() {
    time_t now = time(nullptr);
    struct tm local;
    char buf[64];
    // Without a usable time the field is empty but still written, so the columns after it keep
    // their places.
    if (localtime_r(&now, &local) == nullptr) return std::string();
    if (asctime_r(&local, buf) == nullptr) return std::string();
    std::string text(buf);
    // asctime gives 24 characters and then a newline, so cutting at 24 removes just the newline.
    if (text.size() > 24) text.resize(24);
    return text;
}

}  // namespace

qv_errs::qv_errs() : logLevel_(MSG_WARNING) {}

qv_errs::~qv_errs() {}

// Lets a caller take errno at the point of failure and pass it on as a value, before other calls
// can change it.
int qv_errs::currentErrno() { return errno; }

// Looks up the row for the code and formats its text with the variable arguments, which must match
// the row's format in number and type. The result goes to _setError. An unknown code records
// nothing.
void qv_errs::_recordFormatted(bool plusErrno, int errnoValue, bool filter, const std::string& sessionName, int userId,
                               int code, ...) {
    const ErrorCodeRow* row = findErrorCodeRow(code);
    if (row == nullptr) return;
    const msg_sev severity = static_cast<msg_sev>(row->severity);
    // A larger severity number means a less serious message. With the filter on, one above
    // logLevel_ is dropped entirely, from the list as well as from the log; with it off, the list
    // still takes it.
    if (filter && severity > logLevel_) return;

    char text[kTextBufferSize];
    va_list args;
    va_start(args, code);
    my_vsnprintf(text, sizeof text, row->format, args);
    va_end(args);

    if (plusErrno) {
        char systemText[256];
        // This strerror_r returns a pointer to the text, which may be a fixed string and not
        // systemText, so the returned pointer is the one to use.
        const char* sys = strerror_r(errnoValue, systemText, sizeof systemText);
        char finalText[kTextBufferSize];
        // Both buffers have the same size, so with a very long message the end is cut, and the
        // system's text is the first to go.
        const int n = snprintf(finalText, sizeof finalText, errInfoString, text, sys ? sys : "");
        if (n < 0) finalText[0] = '\0';
        _setError(code, finalText, severity, sessionName, userId);
        return;
    }
    _setError(code, text, severity, sessionName, userId);
}

// Adds an entry or folds a repeat, then logs. The four vectors run in parallel: index i in each
// describes the same entry, so they must grow and shrink together.
void qv_errs::_setError(int code, const char* text, msg_sev severity, const std::string& sessionName, int userId) {
    const size_t count = codes_.size();
    // The first two of a run are kept as entries and later ones only raise the second's counter.
    // Five equal codes in a row leave two entries with repeats 0 and 3. Only the code is compared,
    // so the text of a folded repeat is not kept in the list.
    if (count >= 2 && codes_[count - 1] == code && codes_[count - 2] == code) {
        ++repeats_[count - 1];
    } else {
        codes_.push_back(code);
        texts_.push_back(text ? text : "");
        severities_.push_back(severity);
        repeats_.push_back(0);
    }
    // A folded repeat is still logged, with its own text. The level applies here even to messages
    // recorded with the filter off.
    if (!logFile_.empty() && severity <= logLevel_) {
        _writeLogLine(code, text, severity, sessionName, userId);
    }
}

void qv_errs::_writeLogLine(int code, const char* text, msg_sev severity, const std::string& sessionName,
                            int userId) const {
    struct stat st;
    // Asked before the open, because the open creates the file; a log that did not exist gets the
    // header line first.
    const bool existed = kelvrida_internal::statPath(logFile_.c_str(), st);

    // A log that is not a regular file of its own (a link, a FIFO) is
    // skipped like one that cannot be opened.
    const kelvrida_internal::OpenedFile opened = kelvrida_internal::openLogForAppend(logFile_.c_str());
    // Failure to log is silent by design of the flow: the entry is already in the list, and
    // nothing about the log is added to it.
    if (!opened) return;
    kelvrida_internal::ScopedDescriptor fd(opened.fd);

    const char* addr = getenv("REMOTE_ADDR");
    // The fields must follow the column order of kLogHeader. Header and first record are built
    // into one string so that they go out together.
    std::string record;
    if (!existed) record = kLogHeader;
    record += quotedLogField(logTimeText());
    record += ',';
    record += quotedLogField(addr ? addr : "localhost");
    record += ',';
    record += std::to_string(code);
    record += ',';
    record += std::to_string(static_cast<int>(severity));
    record += ',';
    record += quotedLogField(sessionName);
    record += ',';
    record += std::to_string(userId);
    record += ',';
    record += quotedLogField(text ? text : "");
    record += '\n';

    // One write per record: appends from several processes do not interleave.
    kelvrida_internal::writeFull(fd.get(), record.data(), record.size());
}

void qv_errs::appendErrors(const qv_errs& other) {
    // The size is taken once, before anything is added, so a list appended to itself is doubled
    // and the loop still ends. Entries are copied with their counters; they are neither folded
    // with the last one here nor logged again.
    const size_t n = other.codes_.size();
    for (size_t i = 0; i < n; ++i) {
        codes_.push_back(other.codes_[i]);
        texts_.push_back(other.texts_[i]);
        severities_.push_back(other.severities_[i]);
        repeats_.push_back(other.repeats_[i]);
    }
}

// Empties the list only; the log file and the level stay in force.
void qv_errs::clearAllErrors() {
    codes_.clear();
    texts_.clear();
    severities_.clear();
    repeats_.clear();
}

bool qv_errs::isValid() const {
    // Entry numbers start at 1. Only an entry of MSG_ERROR makes the list invalid, so an empty
    // list or one with other severities is valid.
    for (int i = 1; i <= getNumberOfErrors(); ++i) {
        if (getErrorSeverity(i) == MSG_ERROR) return false;
    }
    return true;
}

int qv_errs::getNumberOfErrors() const { return static_cast<int>(codes_.size()); }

// Turns a caller's entry number into a vector index, with -1 for no such entry. With three
// entries, 1 gives 0, 3 gives 2, -1 gives 2 for the latest, and 0 or 4 gives -1.
int qv_errs::_entryIndex(int n) const {
    const int count = getNumberOfErrors();
    if (n == -1) return count - 1;  // -1 when the list is empty
    if (n >= 1 && n <= count) return n - 1;
    return -1;
}

int qv_errs::getErrorNumber(int n) const {
    const int i = _entryIndex(n);
    return i < 0 ? 0 : codes_[i];
}

std::string qv_errs::getErrorString(int n) const {
    const int i = _entryIndex(n);
    if (i < 0) return std::string();
    std::string text = texts_[i];
    if (repeats_[i] > 0) {
        char note[64];
        // The counter holds the repeats folded into this entry, so the entry itself is added: a
        // counter of 3 reads "repeated 4 times".
        snprintf(note, sizeof note, " (Error repeated %d times)", repeats_[i] + 1);
        text += note;
    }
    return text;
}

qv_errs::msg_sev qv_errs::getErrorSeverity(int n) const {
    const int i = _entryIndex(n);
    // A missing entry answers MSG_WARNING, so this value alone does not show that an entry exists.
    return i < 0 ? MSG_WARNING : severities_[i];
}

int qv_errs::getErrorRepeats(int n) const {
    const int i = _entryIndex(n);
    return i < 0 ? 0 : repeats_[i];
}

int qv_errs::getLastError() const { return getErrorNumber(-1); }

std::string qv_errs::getLastErrorString() const { return getErrorString(-1); }

// The level is also the recording filter of _recordFormatted, so it changes what enters the list
// even when the file name is empty and nothing is logged.
void qv_errs::setLoggingFile(std::string fileName, msg_sev level) {
    logFile_ = fileName;
    logLevel_ = level;
}

}  // namespace quelto_varnhal

// ---------------------------------------------------------------------------
// Bounded formatter.

namespace {

const int kMaxSpecLength = 19;    // '%' and up to 18 further characters
const int kConvBufferSize = 100;  // one converted number

using kelvrida_internal::PrintfLength;

// The directives of the error code table: any character may stand before
// the conversion letter (stray letters are ignored), and a directive that
// grows to kMaxSpecLength characters without a letter is dropped.
const kelvrida_internal::PrintfDialect kErrorListDialect = {"%diouxXpeEfgcsn", nullptr, kMaxSpecLength, false};

// Must agree with the types convertInteger reads: the letters tell snprintf the size of the
// argument that was taken from the list.
const char* lengthText(PrintfLength len) {
    switch (len) {
    case PrintfLength::kChar: return "hh";
    case PrintfLength::kShort: return "h";
    case PrintfLength::kLong: return "l";
    case PrintfLength::kLongLong: return "ll";
    case PrintfLength::kSize: return "z";
    case PrintfLength::kIntMax: return "j";
    case PrintfLength::kPtrDiff: return "t";
    case PrintfLength::kLongDouble: return "L";
    default: return "";
    }
}

// Rebuilds a collected conversion directive for the platform's snprintf from its
// flags, width and precision only ('*' replaced by its int argument), with
// the given length letters and conversion, so that stray letters can never
// make snprintf read an argument that is not there.
void canonicalSpec(const char* directive, int len, const char* length, char conv, va_list* args, char* out,
                   size_t outSize) {
    // For "%-5.2lf" the loop keeps "-5.2" and skips the stray l; with no length letters and
    // conversion f the result is "%-5.2f".
    std::string s = "%";
    for (int i = 1; i < len; ++i) {
        const char c = directive[i];
        if (c == '*') {
            // The star's int is read here, before the caller reads the value itself, which is the
            // order in which printf arguments are passed.
            s += std::to_string(va_arg(*args, int));
        } else if (strchr("-+ #0123456789.", c) != nullptr) {
            s += c;
        }
    }
    // A negative '*' precision reads as "-" after '.', which printf treats as
    // a flag in the wrong place: drop a precision that is not plain digits.
    const size_t dot = s.find('.');
    // For "%.*d" with -1 the text so far is "%.-1"; cutting at the dot leaves "%d", as printf
    // treats a negative precision as none given.
    if (dot != std::string::npos && s.find('-', dot) != std::string::npos) s.erase(dot);
    s += length;
    s += conv;
    snprintf(out, outSize, "%s", s.c_str());
}

template <typename T>
void formatNumber(char* tmp, const char* fmt, T value) {
    // A result longer than the buffer is cut to 99 characters, and n is then the uncut length.
    // That is why callers measure tmp with strlen.
    int n = snprintf(tmp, kConvBufferSize, fmt, value);
    if (n < 0) tmp[0] = '\0';
}

void convertInteger(char conv, PrintfLength len, const char* fmt, va_list* args, char* tmp) {
    const bool isSigned = conv == 'd' || conv == 'i';
    switch (len) {
    case PrintfLength::kLong:
        if (isSigned)
            formatNumber(tmp, fmt, va_arg(*args, long));
        else
            formatNumber(tmp, fmt, va_arg(*args, unsigned long));
        break;
    case PrintfLength::kLongLong:
        if (isSigned)
            formatNumber(tmp, fmt, va_arg(*args, long long));
        else
            formatNumber(tmp, fmt, va_arg(*args, unsigned long long));
        break;
    case PrintfLength::kSize:
        if (isSigned)
            formatNumber(tmp, fmt, va_arg(*args, ssize_t));
        else
            formatNumber(tmp, fmt, va_arg(*args, size_t));
        break;
    case PrintfLength::kIntMax:
        if (isSigned)
            formatNumber(tmp, fmt, va_arg(*args, intmax_t));
        else
            formatNumber(tmp, fmt, va_arg(*args, uintmax_t));
        break;
    case PrintfLength::kPtrDiff: formatNumber(tmp, fmt, va_arg(*args, ptrdiff_t)); break;
    // The h or hh stays in fmt, so snprintf narrows the value itself: 300 with "%hhu" prints 44.
    default:  // none, h, hh: the argument was promoted to int
        if (isSigned)
            formatNumber(tmp, fmt, va_arg(*args, int));
        else
            formatNumber(tmp, fmt, va_arg(*args, unsigned int));
        break;
    }
}

void storeCount(PrintfLength len, va_list* args, int count) {
    switch (len) {
    case PrintfLength::kChar: *va_arg(*args, signed char*) = static_cast<signed char>(count); break;
    case PrintfLength::kShort: *va_arg(*args, short*) = static_cast<short>(count); break;
    case PrintfLength::kLong: *va_arg(*args, long*) = count; break;
    case PrintfLength::kLongLong: *va_arg(*args, long long*) = count; break;
    case PrintfLength::kSize: *va_arg(*args, ssize_t*) = count; break;
    case PrintfLength::kIntMax: *va_arg(*args, intmax_t*) = count; break;
    case PrintfLength::kPtrDiff: *va_arg(*args, ptrdiff_t*) = count; break;
    default: *va_arg(*args, int*) = count; break;
    }
}

}  // namespace

// Formats into buffer and ends it with a NUL. Plain characters are copied, and each directive
// found by scanPrintfDirective is rebuilt and converted on its own. The answer is the characters
// written plus the length of the format not yet read, so it is not the full formatted length that
// vsnprintf would give.
int my_vsnprintf(char* buffer, unsigned size, const char* format, va_list argsIn) {
    if (format == nullptr) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    // With no room to write, the answer is the length of the format as it stands, with no
    // directive expanded.
    if (buffer == nullptr || size == 0) return static_cast<int>(strlen(format));

    va_list args;
    // The helpers advance the list through a pointer. On platforms where va_list is an array type,
    // the address of the parameter would have the wrong type, so a local copy is used.
    va_copy(args, argsIn);

    // One byte is kept for the NUL: with size 4, three characters fit.
    const size_t limit = size - 1;
    size_t pos = 0;
    const char* f = format;
    bool stop = false;

    // Copies text up to the limit; answers false when the limit was reached.
    auto put = [&](const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (pos >= limit) return false;
            buffer[pos++] = text[i];
        }
        // A text that fills the buffer exactly also answers false, since there is no room for
        // more.
        return pos < limit;
    };

    while (!stop && *f != '\0' && pos < limit) {
        if (*f != '%') {
            buffer[pos++] = *f++;
            continue;
        }
        const kelvrida_internal::PrintfDirective d = kelvrida_internal::scanPrintfDirective(f, kErrorListDialect);
        // Moved on before the result is looked at, so a dropped directive is skipped. For a format
        // that ends inside a directive, f stands at its NUL and adds nothing to the answer.
        f = d.end;
        if (d.scan == kelvrida_internal::PrintfScan::kFormatEnded) break;
        if (d.scan != kelvrida_internal::PrintfScan::kConversion) continue;  // dropped; copying resumes at f
        const char* directive = d.begin;
        const int len = static_cast<int>(d.innerLength()) + 1;  // '%' and what follows up to the letter
        const char c = d.conversion;
        const PrintfLength length = d.length;
        char tmp[kConvBufferSize];
        tmp[0] = '\0';
        char fmt[96];
        switch (c) {
        case '%': stop = !put("%", 1); break;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            // An L has no meaning for integers, so "%Ld" is read as a plain int; the rebuilt
            // format and the argument type stay in step.
            const PrintfLength intLength = length == PrintfLength::kLongDouble ? PrintfLength::kNone : length;
            canonicalSpec(directive, len, lengthText(intLength), c, &args, fmt, sizeof fmt);
            convertInteger(c, intLength, fmt, &args, tmp);
            stop = !put(tmp, strlen(tmp));
            break;
        }
        case 'p':
            // Length letters are left out for a pointer, and likewise for a double below, because
            // they do not change the type of the argument.
            canonicalSpec(directive, len, "", c, &args, fmt, sizeof fmt);
            formatNumber(tmp, fmt, va_arg(args, void*));
            stop = !put(tmp, strlen(tmp));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
            if (length == PrintfLength::kLongDouble) {
                canonicalSpec(directive, len, "L", c, &args, fmt, sizeof fmt);
                formatNumber(tmp, fmt, va_arg(args, long double));
            } else {
                canonicalSpec(directive, len, "", c, &args, fmt, sizeof fmt);
                formatNumber(tmp, fmt, va_arg(args, double));
            }
            stop = !put(tmp, strlen(tmp));
            break;
        case 'c': {
            // A char passed through a variable argument list arrives as an int, so it must be read
            // as one.
            const char ch = static_cast<char>(va_arg(args, int));
            stop = !put(&ch, 1);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "NULL";
            stop = !put(s, strlen(s));
            break;
        }
        case 'n': storeCount(length, &args, static_cast<int>(pos)); break;
        default: break;
        }
    }
    // pos is at most size - 1 here, so the NUL fits even when the output was cut.
    buffer[pos] = '\0';
    va_end(args);
    return static_cast<int>(pos + strlen(f));
}
