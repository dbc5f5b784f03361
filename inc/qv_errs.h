// The error list of a library object: coded entries (code, text, severity,
// repeat count) taken from the library's error code table, an optional
// comma-separated log file and a logging level.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace quelto_varnhal {

namespace errs_detail {
// Arguments handed to the printf-style formats of the code table: strings
// become their character pointers, arrays decay, and everything else must be
// a scalar (number, enumeration or pointer), so that no object is ever passed
// through "...".
inline const char* vararg(const std::string& s) { return s.c_str(); }
template <typename T, std::size_t N>
inline const T* vararg(const T (&a)[N]) {
    return a;
}
template <typename T>
inline T vararg(const T& v) {
    static_assert(std::is_scalar<T>::value, "error list arguments must be numbers, pointers or std::string");
    return v;
}
}  // namespace errs_detail

class qv_errs {
public:
    enum msg_sev { MSG_ERROR = 1, MSG_WARNING = 2, MSG_INFO = 3, MSG_NOTICE = 4, MSG_DEBUG = 6 };

    qv_errs();
    ~qv_errs();

    // Records a message for `code`, its format filled with the arguments.
    // Nothing is recorded for an unknown code or a code whose severity is
    // above the logging level.
    template <typename... Args>
    void setError(int code, const Args&... args) {
        _recordFormatted(false, 0, true, std::string(), -1, code, errs_detail::vararg(args)...);
    }

    // The same, with the session name and user ID written to the log line.
    template <typename... Args>
    void setError(std::string sessionName, int userId, int code, const Args&... args) {
        _recordFormatted(false, 0, true, sessionName, userId, code, errs_detail::vararg(args)...);
    }

    // The same as setError(code, ...), with the text of the current system
    // error number appended; recorded whatever the logging level.
    template <typename... Args>
    void setErrorPlusErrno(int code, const Args&... args) {
        const int savedErrno = currentErrno();
        _recordFormatted(true, savedErrno, false, std::string(), -1, code, errs_detail::vararg(args)...);
    }

    void appendErrors(const qv_errs& other);
    void clearAllErrors();

    bool isValid() const;
    int getNumberOfErrors() const;
    // Entries are numbered from 1; -1 is the last entry.
    int getErrorNumber(int n) const;
    std::string getErrorString(int n) const;
    msg_sev getErrorSeverity(int n) const;
    int getErrorRepeats(int n) const;
    int getLastError() const;
    std::string getLastErrorString() const;

    void setLoggingFile(std::string fileName, msg_sev level);

private:
    static int currentErrno();
    // Formats the code's text and records it; `filter` applies the severity
    // filter, `plusErrno` appends the system text of `errnoValue`.
    void _recordFormatted(bool plusErrno, int errnoValue, bool filter, const std::string& sessionName, int userId,
                          int code, ...);
    void _setError(int code, const char* text, msg_sev severity, const std::string& sessionName, int userId);
    void _writeLogLine(int code, const char* text, msg_sev severity, const std::string& sessionName, int userId) const;
    int _entryIndex(int n) const;

    std::vector<int> codes_;
    std::vector<std::string> texts_;
    std::vector<msg_sev> severities_;
    std::vector<int> repeats_;
    std::string logFile_;
    msg_sev logLevel_;
};

}  // namespace quelto_varnhal

// Bounded printf-style formatter of the error list: never writes more than
// `size` characters including the terminating NUL; a null "%s" argument is
// written as "NULL"; length letters (l, ll, h, hh, z, j, t, L) select the
// argument's width. Answers the number of characters written plus the number
// of format characters not consumed.
int my_vsnprintf(char* buffer, unsigned size, const char* format, va_list args);
