// The TCP layer between the computers of a search cluster: NUL-terminated
// lines, acknowledged commands, exact-length buffers and large blocks or
// whole files sent in 8192-byte chunks, each answered by a status.
// Every failure is reported as a numbered message.
#pragma once

#include <cstdint>
#include <string>

struct COMPUTER_ADDRESS;

struct QUELTO_SOCKET {
    int kind;                // 0 opened by this side; 1 waiting in accept; 2 accepted
    int descriptor;          // -1 when none
    int traceLevel;          // 0 none; non-zero connection trace; 2 every read and write
    int job;                 // job number passed to every message
    int open;                // 1 once connected or accepted
    uint16_t readPort;       // port of a listening socket of kind 0
    uint16_t writePort;      // kind 1
    uint16_t readWritePort;  // kind 2
};

// The wire units shared with the peers.
enum { QV_SOCKET_CHUNK = 8192, QV_SOCKET_STATUS_FIELD = 16, QV_SOCKET_ERROR_FIELD = 500, QV_SOCKET_ACK_LENGTH = 32 };
// The line a peer sends after accepting a command (32 printable characters).
extern const char QV_SOCKET_COMMAND_ACK[QV_SOCKET_ACK_LENGTH + 1];

void initialiseSockStruct(QUELTO_SOCKET* s, int job, int traceLevel, unsigned short readPort, unsigned short writePort,
                          unsigned short readWritePort);
bool clientSocketOpen(QUELTO_SOCKET* s, bool showErrors, COMPUTER_ADDRESS* node);
bool serverSocketOpen(QUELTO_SOCKET* s, int kind, const char* bindAddress);
// Waits for a connection from the cluster's master or one of its nodes;
// connections from other addresses are closed at once. Answers a record owned
// by the caller (free it with delete), or null.
QUELTO_SOCKET* serverSocketAwaitCommunicationAttempt(QUELTO_SOCKET* listener, bool showErrors);
void socketClose(QUELTO_SOCKET* s);

bool socketWriteLine(QUELTO_SOCKET* s, const char* text);
int socketReadLine(QUELTO_SOCKET* s, char* buffer, int size);
bool socketWrite(QUELTO_SOCKET* s, const char* data, int length);
int socketRead(QUELTO_SOCKET* s, char* buffer, int length);
bool socketWriteCommand(QUELTO_SOCKET* s, const char* command);
int socketWriteLargeBlock(QUELTO_SOCKET* s, const char* data, int length, std::string& errorText);
int socketReadLargeBlock(QUELTO_SOCKET* s, char* buffer, int length);
bool socketReadIntoFile(QUELTO_SOCKET* s, int fileDescriptor, long long length, const char* fileName);

bool anyComputerAtThisAddress(COMPUTER_ADDRESS* node);
bool ipAddressFromHostName(const char* host, char* address, int index, bool showErrors);
const char* hostNameFromIpAddress(const char* address);

// Whether a peer's numeric address belongs to the cluster configuration (the
// master or a node of the process-wide cluster_params).
bool isClusterPeerAddress(const char* address);

int initialiseSocketsLibrary();
// Whether the layer was initialised; it is marked uninitialised.
int closeSocketLibrary();
int getSockErrorNumber();
void localCloseSocket(QUELTO_SOCKET* s);
