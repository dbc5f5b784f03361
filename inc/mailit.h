// Mail through a local mail program: alerts to the administrator for the
// numbered messages whose category asks for mail, and results notices to
// users. Every setting comes from the process-wide Options object; with its
// defaults nothing is mailed.
#pragma once

#include <string>

// Mails `text` to ErrMessageEmailTo when error mail is enabled and an
// address is set; answers what the transport answers, else 0.
int sendErrorMessageByMail(const char* text);
// Mails the results notice with the link to the results file; 0 when there
// is no address.
int sendResultsByMail(const char* userName, const char* emailAddress, const char* searchTitle, const char* database,
                      const char* resultsFile);
// The text as an RFC 2047 encoded word ("=?iso-8859-1?Q?...?=") when it holds
// a byte of 127 or above, a control character or one of "@;<>,"; else as is.
std::string escapeString_RFC2047(const char* text);

// Transports 0 and 1: placeholders that send nothing (1 shows message 65).
int sendMailByCMC(const char* toName, const char* toAddress, const char* body, const char* subject);
int sendMailByMapi(const char* toName, const char* toAddress, const char* body, const char* subject);
// Transports 2 and 3: write the message file (from the file stem, or from the
// MailTempFile template when the stem is null), run the mail program without
// a shell, remove the file. 1 when the program was run; 0 when the address
// is refused (it starts with '-' or holds CR or LF), the message file cannot
// be created (message 322) or the program cannot be started.
int sendMailBySendMail(const char* toName, const char* toAddress, const char* body, const char* subject,
                       const char* fileStem);
int sendMailByBlat(const char* toName, const char* toAddress, const char* body, const char* subject,
                   const char* fileStem);
