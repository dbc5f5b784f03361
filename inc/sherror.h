// Numbered messages: ShowError formats message `num` of the message table
// (error_messages.h) and carries out what its category asks for: the error
// log, the display on standard output as HTML lines, mail to the
// administrator, a copy kept for the search results file, the monitor log,
// the inter-process log and, for terminating categories, the end of the
// process with the message number as exit status.
//
// String arguments are HTML-escaped ("<", ">", "&") on the page; the fixed
// texts of the table are shown as they are.
#pragma once

#include <cstdarg>
#include <string>

#include "error_messages.h"

// `file` is the caller's source file; the logs show its base name.
void ShowError(int num, int job, int line, const char* file, ...);
// ShowError(num, -1, line, file, text, strerror(errno)).
void showErrorMessagePlusErrno(int num, int line, const char* file, const char* text);
// The text the error log would hold for the message; nothing else is done.
std::string GetErrorMsg(int num, int job, int line, const char* file, ...);
// Carries out the actions of message `num` for an already formatted text,
// which is shown as it is (the caller escapes what came from outside).
void DisplayError(int num, int job, int line, const char* file, const char* text);

void writeToMonitorLogFile(const char* text);
void writeToIPCLogFile(const char* text, int job, int line, const char* file);

// Estimated length of the formatted message: the format's length plus 100,
// plus the length of every string argument.
int calculateMessageLength(const char* format, va_list args);
// The format of message `num`, or "Unknown error number".
const char* getErrorString(int num);

// Texts kept for the search results file (at most 100).
int GetNumErrorsForIntermediateFile();
const char* GetErrorForIntermediateFile(int i);

void setShowErrorOnExitFunction(void (*hook)(int));
// false (default): web mode; true: terminal mode.
void setErrorHandlerMode(bool terminalMode);

// Developer dumps of the message table to standard output.
void printAllErrorMessages();
void outputMessagesToMsgFile();
