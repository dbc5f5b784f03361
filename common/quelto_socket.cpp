// The cluster socket layer of the common runtime: the lines, commands,
// buffers and chunked files exchanged between the computers of a search
// cluster, and the listener that accepts only the cluster's own nodes.
#include "quelto_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "CLUSTER_PARAMS.h"
#include "numbers.h"
#include "posix_io.h"
#include "COMPUTER_ADDRESS.h"
#include "lib_startup.h"
#include "qv_fileutil.h"
#include "sherror.h"

// Carries cluster traffic over blocking IPv4 TCP connections in two forms: NUL-terminated lines
// and fields or blocks of an agreed length. A socket structure is set up by initialiseSockStruct
// first, then connected by clientSocketOpen, or made a listener by serverSocketOpen, from which
// each accepted connection gets a structure of its own. A command is a line answered with this
// text. Large blocks go chunk by chunk, each answered by a status before the next is sent, so both
// ends must make matching calls and already agree on the length.
const char QV_SOCKET_COMMAND_ACK[QV_SOCKET_ACK_LENGTH + 1] = "QUELTO-CLUSTER-COMMAND-ACCEPTED!";

namespace {

// The unit name the logs show for this layer's messages.
const char kUnit[] = "m_socket";
const int kListenBacklog = 200;
// A read of zero bytes means the peer has shut down its side. Both read loops count such reads in
// a row and give up once the count passes this limit; received data sets the count back to zero.
const int kMaxEmptyReads = 10000;
const int kConnectAttempts = 10;
const int kEchoPort = 7;
const int kProbeTimeoutMs = 3000;
const int kCommandReplySize = 100;
const char kReadFailedText[] = "Socket read operation failed";

// Set by nearly every entry point and cleared by closeSocketLibrary; accepting a connection is
// refused while it is false.
std::atomic<bool> g_initialised{false};

void markInitialised() { g_initialised.store(true); }

// Through the platform layer's close, which never closes twice: on Linux the
// descriptor is gone after close whatever it answers, EINTR included.
void closeSocket(int fd) { kelvrida_internal::closeFile(fd); }

bool traces(const QUELTO_SOCKET* s) { return s->traceLevel != 0; }
// Transfers are traced at level 2 exactly, so a level of 3 still traces connections but not the
// data.
bool tracesTransfers(const QUELTO_SOCKET* s) { return s->traceLevel == 2; }

// The first `n` bytes of a buffer followed by "...", for trace lines.
std::string preview(const char* data, int length) {
    // Clamps the length to 0..20: 5 stays 5, 64 becomes 20, and a negative length becomes 0
    // instead of a huge size_t.
    const int n = length < 20 ? (length < 0 ? 0 : length) : 20;
    return std::string(data, static_cast<size_t>(n)) + "...";
}

// MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it SIGPIPE would
// by default end the process. The result may be less than length, which the caller has to handle.
ssize_t sendSome(int fd, const char* data, size_t length) {
    for (;;) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// One status field: the decimal text, NUL-terminated, the rest zero.
void formatStatus(char field[QV_SOCKET_STATUS_FIELD], int status) {
    // The whole field goes on the wire, so it is cleared first to keep stack contents out of the
    // message.
    std::memset(field, 0, QV_SOCKET_STATUS_FIELD);
    std::snprintf(field, QV_SOCKET_STATUS_FIELD, "%d", status);
}

// The status a field holds; -1 when it is not a number.
int parseStatus(const char field[QV_SOCKET_STATUS_FIELD]) {
    // One byte longer than the field, because a peer may fill the field without a terminator.
    char text[QV_SOCKET_STATUS_FIELD + 1];
    std::memcpy(text, field, QV_SOCKET_STATUS_FIELD);
    text[QV_SOCKET_STATUS_FIELD] = '\0';
    kelvrida_internal::NumberRules rules;
    rules.outOfRange = kelvrida_internal::OutOfRange::noNumber;
    int v = 0;
    const char* end = nullptr;
    if (!kelvrida_internal::readNumber(text, v, rules, &end) || v == INT_MIN) return -1;
    while (*end == ' ') ++end;
    // Only spaces may follow the number, so "12x" yields -1 and not 12.
    if (*end != '\0') return -1;
    return v;
}

bool sendStatus(QUELTO_SOCKET* s, int status) {
    char field[QV_SOCKET_STATUS_FIELD];
    formatStatus(field, status);
    return socketWrite(s, field, QV_SOCKET_STATUS_FIELD);
}

// A failed read and an unreadable field both give -1, which also ends the chunk loops, since they
// go on only while the status is 0.
int readStatus(QUELTO_SOCKET* s) {
    char field[QV_SOCKET_STATUS_FIELD];
    if (socketRead(s, field, QV_SOCKET_STATUS_FIELD) != QV_SOCKET_STATUS_FIELD) return -1;
    return parseStatus(field);
}

bool sendErrorText(QUELTO_SOCKET* s, const std::string& text) {
    char field[QV_SOCKET_ERROR_FIELD];
    std::memset(field, 0, sizeof field);
    // Longer text is cut; the last byte stays zero from the memset, so the field is always
    // terminated.
    std::strncpy(field, text.c_str(), QV_SOCKET_ERROR_FIELD - 1);
    return socketWrite(s, field, QV_SOCKET_ERROR_FIELD);
}

// An empty string stands for a failed read as well as for an empty message.
std::string readErrorText(QUELTO_SOCKET* s) {
    char field[QV_SOCKET_ERROR_FIELD + 1];
    std::memset(field, 0, sizeof field);
    if (socketRead(s, field, QV_SOCKET_ERROR_FIELD) != QV_SOCKET_ERROR_FIELD) return std::string();
    return std::string(field);
}

// Size of chunk i of a block of `length` bytes.
int chunkSize(long long length, long long chunk, long long chunks) {
    // Every chunk but the last is full. With a chunk size C and a length of 2C + 5 there are three
    // chunks, and the last gets 2C + 5 - 2C = 5 bytes.
    if (chunk < chunks - 1) return QV_SOCKET_CHUNK;
    return static_cast<int>(length - static_cast<long long>(QV_SOCKET_CHUNK) * (chunks - 1));
}

// Rounds up without an empty trailing chunk: a length of C gives (C - 1) / C + 1 = 1, and C + 1
// gives 2. The length must be positive.
long long chunkCount(long long length) { return (length - 1) / QV_SOCKET_CHUNK + 1; }

void traceChunk(QUELTO_SOCKET* s, const char* verb, long long chunk, int bytes) {
    if (!tracesTransfers(s)) return;
    char text[100];
    std::snprintf(text, sizeof text, "%s chunk %lld, %d bytes", verb, chunk, bytes);
    ShowError(ERR_IPC_DEBUG, s->job, __LINE__, kUnit, text);
}

// The numeric address to reach a node: its own address text, else the first
// address of its host name.
bool nodeAddress(COMPUTER_ADDRESS* node, char address[20], bool showErrors) {
    if (node->inetAddress[0] != '\0') {
        std::snprintf(address, 20, "%s", node->inetAddress);
        return true;
    }
    return ipAddressFromHostName(node->hostName, address, 0, showErrors);
}

// Takes the port in host byte order and answers false unless the address is dotted IPv4 text; host
// names are not resolved here.
bool fillSockaddr(const char* address, uint16_t port, sockaddr_in& sa) {
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    return ::inet_pton(AF_INET, address, &sa.sin_addr) == 1;
}

bool connectRetrying(int fd, const sockaddr_in& sa) {
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc == 0) return true;
    if (errno != EINTR) return false;
    // An interrupted connect goes on in the background: wait for its outcome.
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    // Puts the outcome of the background connect where the caller looks for it, as if connect
    // itself had failed with that error.
    errno = err;
    return err == 0;
}

// The transfer loops treat any error other than EINTR as final, so EAGAIN from a non-blocking
// descriptor would break them off. A failure here is reported but does not undo the connection.
void makeBlocking(QUELTO_SOCKET* s) {
    int flags = kelvrida_internal::controlDescriptor(s->descriptor, F_GETFL);
    if (flags < 0) {
        ShowError(ERR_IPC_DEBUG, s->job, __LINE__, kUnit, "Fail get fd");
        return;
    }
    if (kelvrida_internal::controlDescriptor(s->descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)
        ShowError(ERR_IPC_DEBUG, s->job, __LINE__, kUnit, "Fail set fd");
}

// Resolves a node entry of the configuration to its numeric address.
bool entryMatches(const COMPUTER_ADDRESS& entry, const char* peer) {
    // A configured numeric address decides alone; the host name is not tried when it differs. The
    // texts are compared, so the entry must be written the way inet_ntop prints addresses.
    if (entry.inetAddress[0] != '\0') return std::strcmp(entry.inetAddress, peer) == 0;
    if (entry.hostName[0] == '\0') return false;
    char resolved[20];
    // A host may have several addresses, so up to 16 are tried, by index. The first index without
    // an address ends the search, and each step looks the name up again.
    for (int i = 0; i < 16; ++i) {
        if (!ipAddressFromHostName(entry.hostName, resolved, i, false)) break;
        if (std::strcmp(resolved, peer) == 0) return true;
    }
    return false;
}

}  // namespace

bool isClusterPeerAddress(const char* address) {
    if (!address || !*address) return false;
    if (entryMatches(cluster_params.masterComputer, address)) return true;
    // Limits the configured count to the array's size, so a larger numNodes cannot lead past the
    // end of nodes.
    const int n = cluster_params.numNodes < MAX_CLUSTER_NODES ? cluster_params.numNodes : MAX_CLUSTER_NODES;
    for (int i = 0; i < n; ++i)
        if (entryMatches(cluster_params.nodes[i], address)) return true;
    return false;
}

int initialiseSocketsLibrary() {
    markInitialised();
    return 1;
}

// Clears the flag and answers 1 if it was set, 0 if not. Open descriptors are not touched.
int closeSocketLibrary() { return g_initialised.exchange(false) ? 1 : 0; }

int getSockErrorNumber() { return errno; }

// Closes the descriptor whatever the open flag says, which makes it usable for a listener, as
// socketClose passes over those. The structure keeps its old descriptor and flag values.
void localCloseSocket(QUELTO_SOCKET* s) {
    if (s->descriptor != -1) closeSocket(s->descriptor);
}

// Overwrites the descriptor without closing it, so a structure with an open connection must be
// closed first.
void initialiseSockStruct(QUELTO_SOCKET* s, int job, int traceLevel, unsigned short readPort, unsigned short writePort,
                          unsigned short readWritePort) {
    markInitialised();
    s->kind = 0;
    s->descriptor = -1;
    s->traceLevel = traceLevel;
    s->job = job;
    s->open = 0;
    s->readPort = readPort;
    s->writePort = writePort;
    s->readWritePort = readWritePort;
}

bool clientSocketOpen(QUELTO_SOCKET* s, bool showErrors, COMPUTER_ADDRESS* node) {
    markInitialised();
    char address[20];
    if (!nodeAddress(node, address, showErrors)) {
        if (showErrors) ShowError(ERR_IPC_CONNECT, s->job, __LINE__, kUnit, getSockErrorNumber(), node->hostName);
        return false;
    }
    sockaddr_in sa;
    const bool numeric = fillSockaddr(address, node->port, sa);
    // Every attempt makes a new socket, because the state of one whose connect failed is
    // unspecified. Attempts follow each other without a pause, and only the tenth reports its
    // failure.
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        s->kind = 0;
        s->descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s->descriptor < 0) {
            if (attempt == kConnectAttempts && showErrors)
                ShowError(ERR_NO_CREAT_SOCK, s->job, __LINE__, kUnit, getSockErrorNumber());
            continue;
        }
        if (numeric && connectRetrying(s->descriptor, sa)) {
            s->open = 1;
            makeBlocking(s);
            if (traces(s)) {
                ShowError(ERR_IPCLOG_OPEN_READWRITE, s->job, __LINE__, kUnit, static_cast<int>(node->port));
                ShowError(ERR_IPCLOG_OPEN_READWRITE_EX1, s->job, __LINE__, kUnit, s->descriptor, address);
                ShowError(ERR_IPCLOG_OPEN_READWRITE_EX2, s->job, __LINE__, kUnit, s->descriptor,
                          static_cast<int>(node->port));
            }
            return true;
        }
        // Saved before the close, which may change errno. When the address text could not be
        // parsed no connect was made, so errno says nothing and EINVAL is reported.
        const int err = numeric ? getSockErrorNumber() : EINVAL;
        closeSocket(s->descriptor);
        s->descriptor = -1;
        if (attempt == kConnectAttempts && showErrors)
            ShowError(ERR_IPC_CONNECT, s->job, __LINE__, kUnit, err, address);
    }
    return false;
}

// On success the structure holds a listening descriptor; on failure after the socket was created,
// the descriptor is closed and set back to -1.
bool serverSocketOpen(QUELTO_SOCKET* s, int kind, const char* bindAddress) {
    markInitialised();
    s->kind = 0;
    s->descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->descriptor < 0) {
        ShowError(ERR_NO_CREAT_SOCK, s->job, __LINE__, kUnit, getSockErrorNumber());
        return false;
    }
    struct PortChoice {
        uint16_t QUELTO_SOCKET::*port;
        int traceMessage;
    };
    // Indexed by kind, so the order matters: 0 is the read port, 1 the write port and 2 the
    // read-write port.
    static const PortChoice kPorts[] = {
        {&QUELTO_SOCKET::readPort, ERR_IPCLOG_OPEN_READ},
        {&QUELTO_SOCKET::writePort, ERR_IPCLOG_OPEN_WRITE},
        {&QUELTO_SOCKET::readWritePort, ERR_IPCLOG_OPEN_READWRITE},
    };
    // A kind outside 0..2 leaves the port at 0, for which bind lets the system pick a free one.
    uint16_t port = 0;
    if (kind >= 0 && kind <= 2) {
        port = s->*(kPorts[kind].port);
        if (traces(s)) ShowError(kPorts[kind].traceMessage, s->job, __LINE__, kUnit, static_cast<int>(port));
    }
    // Must come before bind to have effect. It lets a restarted listener take its port again while
    // old connections are still in TIME_WAIT; a failure is only reported.
    int yes = 1;
    if (::setsockopt(s->descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0)
        ShowError(ERR_SET_SOCK_OPT, s->job, __LINE__, kUnit, "SO_REUSEADDR", std::strerror(errno));

    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    bool addressOk = true;
    // Without a bind address the listener stays on INADDR_ANY and takes connections on every
    // interface.
    if (bindAddress && *bindAddress) addressOk = ::inet_pton(AF_INET, bindAddress, &sa.sin_addr) == 1;
    if (!addressOk || ::bind(s->descriptor, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ShowError(ERR_NO_BIND_SOCK, s->job, __LINE__, kUnit, addressOk ? getSockErrorNumber() : EINVAL);
        closeSocket(s->descriptor);
        s->descriptor = -1;
        return false;
    }
    if (traces(s)) ShowError(ERR_IPCLOG_BIND_OK, s->job, __LINE__, kUnit, s->descriptor);
    if (::listen(s->descriptor, kListenBacklog) != 0) {
        ShowError(ERR_NO_LISTEN_SOCK, s->job, __LINE__, kUnit, getSockErrorNumber());
        closeSocket(s->descriptor);
        s->descriptor = -1;
        return false;
    }
    // A listener is not marked open, so socketClose leaves it alone.
    s->open = 0;
    return true;
}

// Blocks until a cluster computer connects. The returned structure is allocated with new and
// belongs to the caller; socketClose closes its descriptor but does not free it. The result is
// null when the library is not initialised or accept fails.
QUELTO_SOCKET* serverSocketAwaitCommunicationAttempt(QUELTO_SOCKET* listener, bool showErrors) {
    if (!g_initialised.load()) return nullptr;
    QUELTO_SOCKET* s = new QUELTO_SOCKET;
    initialiseSockStruct(s, listener->job, listener->traceLevel, listener->readPort, listener->writePort,
                         listener->readWritePort);
    s->kind = 1;
    for (;;) {
        sockaddr_in peer;
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener->descriptor, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern a signal or a client that left before it was accepted; the
            // listener itself still works, so waiting goes on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (showErrors) ShowError(ERR_BAD_SOCKET_FROM_ACCEPT, s->job, __LINE__, kUnit, getSockErrorNumber());
            delete s;
            return nullptr;
        }
        // Starts empty so that a failed conversion leaves a text isClusterPeerAddress refuses.
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        if (!isClusterPeerAddress(address)) {
            // Only the cluster's own computers may talk to a node.
            closeSocket(fd);
            continue;
        }
        s->descriptor = fd;
        break;
    }
    if (tracesTransfers(s) && showErrors) ShowError(ERR_IPCLOG_ACCEPT_RETURN, s->job, __LINE__, kUnit, s->descriptor);
    s->open = 1;
    s->kind = 2;
    return s;
}

void socketClose(QUELTO_SOCKET* s) {
    markInitialised();
    // Needs both the open flag and a descriptor, so a second call does nothing.
    if (s->open && s->descriptor != -1) {
        closeSocket(s->descriptor);
        if (traces(s)) ShowError(ERR_IPCLOG_SOCKCLOSING, s->job, __LINE__, kUnit, s->descriptor);
        s->descriptor = -1;
        s->open = 0;
    }
}

// The line must leave in a single send: a short count is reported as a failure and the remainder
// is not sent.
bool socketWriteLine(QUELTO_SOCKET* s, const char* text) {
    markInitialised();
    if (tracesTransfers(s)) ShowError(ERR_IPCLOG_ABOUT_TO_WRITE_TXT, s->job, __LINE__, kUnit, s->descriptor, text);
    // The terminating NUL is sent too, since socketReadLine recognises the end of the line by it.
    const size_t count = std::strlen(text) + 1;
    ssize_t sent = sendSome(s->descriptor, text, count);
    if (sent != static_cast<ssize_t>(count)) {
        ShowError(ERR_FAIL_SOCKWRITE, s->job, __LINE__, kUnit, getSockErrorNumber(), static_cast<int>(count),
                  static_cast<int>(sent));
        return false;
    }
    if (tracesTransfers(s)) ShowError(ERR_IPCLOG_JUST_WRITTEN_TXT, s->job, __LINE__, kUnit, s->descriptor, text);
    return true;
}

// Returns the number of bytes stored, the NUL included, so "OK" gives 3. After an error or a
// closed connection it returns what had arrived by then, without a terminator.
int socketReadLine(QUELTO_SOCKET* s, char* buffer, int size) {
    markInitialised();
    if (tracesTransfers(s)) ShowError(ERR_IPCLOG_SOCKABOUTREAD, s->job, __LINE__, kUnit, s->descriptor);
    int count = 0;
    int emptyReads = 0;
    while (count < size) {
        // Reads one byte at a time so that nothing beyond the NUL is taken; bytes of the next
        // message stay queued for the next read.
        ssize_t n = ::recv(s->descriptor, buffer + count, 1, 0);
        if (n == 0) {
            if (++emptyReads > kMaxEmptyReads) {
                ShowError(ERR_FAIL_SOCKREAD, s->job, __LINE__, kUnit, getSockErrorNumber(), s->descriptor, 0);
                break;
            }
            continue;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            ShowError(ERR_FAIL_SOCKREAD, s->job, __LINE__, kUnit, getSockErrorNumber(), s->descriptor,
                      static_cast<int>(n));
            break;
        }
        emptyReads = 0;
        ++count;
        if (buffer[count - 1] == '\0') break;
        // The buffer is full and no NUL has come: the caller gets size bytes that are not a
        // terminated string.
        if (count == size) {
            ShowError(ERR_FAIL_SOCKREAD, s->job, __LINE__, kUnit, 0, s->descriptor, count);
            break;
        }
    }
    if (count > 0 && tracesTransfers(s)) {
        std::string shown(buffer, static_cast<size_t>(count));
        ShowError(ERR_IPCLOG_SOCKJUSTREADTXT, s->job, __LINE__, kUnit, s->descriptor, shown.c_str());
    }
    return count;
}

bool socketWrite(QUELTO_SOCKET* s, const char* data, int length) {
    markInitialised();
    if (tracesTransfers(s))
        ShowError(ERR_IPCLOG_ABOUT_TO_WRITE_TXT, s->job, __LINE__, kUnit, s->descriptor, preview(data, length).c_str());
    int written = 0;
    ssize_t rc = 0;
    // send may take only part of the data: if 600 of 1000 bytes go out, the next round sends 400
    // from offset 600. A length of 0 sends nothing and succeeds.
    while (written < length) {
        rc = sendSome(s->descriptor, data + written, static_cast<size_t>(length - written));
        if (rc <= 0) {
            ShowError(ERR_FAIL_SOCKWRITE, s->job, __LINE__, kUnit, getSockErrorNumber(), length, written);
            break;
        }
        written += static_cast<int>(rc);
    }
    if (tracesTransfers(s)) {
        char text[80];
        std::snprintf(text, sizeof text, "iret = %d, bytesWritten = %d", static_cast<int>(rc), written);
        ShowError(ERR_IPC_DEBUG, s->job, __LINE__, kUnit, text);
    }
    if (written < length) {
        ShowError(ERR_FAIL_SOCKWRITE, s->job, __LINE__, kUnit, getSockErrorNumber(), length, written);
        return false;
    }
    if (tracesTransfers(s))
        ShowError(ERR_IPCLOG_JUST_WRITTEN_TXT, s->job, __LINE__, kUnit, s->descriptor, preview(data, length).c_str());
    return true;
}

// All or nothing: 300 bytes received of 500 before a failure give 0, not 300, although the buffer
// has been partly overwritten.
int socketRead(QUELTO_SOCKET* s, char* buffer, int length) {
    markInitialised();
    if (tracesTransfers(s)) ShowError(ERR_IPCLOG_SOCKABOUTREAD_BYTES, s->job, __LINE__, kUnit, s->descriptor, length);
    int got = 0;
    int emptyReads = 0;
    bool failed = false;
    while (got < length) {
        // Even with MSG_WAITALL a signal can cut the read short, so the loop asks for what is
        // still lacking.
        ssize_t n = ::recv(s->descriptor, buffer + got, static_cast<size_t>(length - got), MSG_WAITALL);
        if (n == 0) {
            if (++emptyReads > kMaxEmptyReads) {
                failed = true;
                break;
            }
            continue;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        emptyReads = 0;
        got += static_cast<int>(n);
    }
    if (failed) {
        ShowError(ERR_FAIL_SOCKREAD, s->job, __LINE__, kUnit, getSockErrorNumber(), s->descriptor, got);
        ShowError(ERR_FAIL_SOCKREAD, s->job, __LINE__, kUnit, getSockErrorNumber(), s->descriptor, got);
        return 0;
    }
    if (tracesTransfers(s))
        ShowError(ERR_IPCLOG_SOCKJUSTREADTXT, s->job, __LINE__, kUnit, s->descriptor, preview(buffer, length).c_str());
    return length;
}

// Succeeds only if the reply begins with the acknowledgement text; bytes after it are ignored. The
// peer has to end its reply with a NUL, because the reply is read as a line.
bool socketWriteCommand(QUELTO_SOCKET* s, const char* command) {
    if (!socketWriteLine(s, command)) return false;
    char reply[kCommandReplySize];
    const int n = socketReadLine(s, reply, sizeof reply);
    if (n < QV_SOCKET_ACK_LENGTH) return false;
    return std::memcmp(reply, QV_SOCKET_COMMAND_ACK, QV_SOCKET_ACK_LENGTH) == 0;
}

// The receiver must read with socketReadLargeBlock or socketReadIntoFile, whose status replies
// this waits for after each chunk. The result is the number of bytes written, or 0 if any chunk
// was not accepted.
int socketWriteLargeBlock(QUELTO_SOCKET* s, const char* data, int length, std::string& errorText) {
    markInitialised();
    // A block is never empty on the wire: an empty one goes as one zero byte
    // (never as a byte read from beyond the caller's data).
    static const char kOneByte[1] = {0};
    if (length <= 0) {
        ShowError(ERR_SOCK_ZERO_BYTES, s->job, __LINE__, kUnit, length);
        length = 1;
        data = kOneByte;
    }
    const long long chunks = chunkCount(length);
    int written = 0;
    int status = 0;
    for (long long i = 0; i < chunks && status == 0; ++i) {
        const int n = chunkSize(length, i, chunks);
        traceChunk(s, "Writing", i, n);
        if (socketWrite(s, data + i * QV_SOCKET_CHUNK, n)) written += n;
        status = readStatus(s);
        // Only a positive status is followed by an error text. Echoing it completes the exchange
        // the receiver waits for; -1 means no usable status arrived, so nothing more is read.
        if (status > 0) {
            errorText = readErrorText(s);
            sendStatus(s, status);
        }
    }
    return status == 0 ? written : 0;
}

namespace {

// The receiving side of a block: each chunk is taken by `takeChunk(i, n,
// errorText)`, which answers the chunk's status (0 accepted); the status goes
// back to the sender, and a positive one is followed by the error text and the
// sender's echo. Answers the last status.
template <typename TakeChunk>
int receiveChunks(QUELTO_SOCKET* s, long long length, TakeChunk takeChunk) {
    const long long chunks = chunkCount(length);
    int status = 0;
    // Must stay in step with the sender's loop: both derive chunk sizes from the same length and
    // stop at the first status other than 0.
    for (long long i = 0; i < chunks && status == 0; ++i) {
        const int n = chunkSize(length, i, chunks);
        traceChunk(s, "Reading", i, n);
        std::string errorText;
        status = takeChunk(i, n, errorText);
        const bool sent = sendStatus(s, status);
        // If the status could not be sent, the sender does not know that an error text follows, so
        // the rest of the exchange is dropped.
        if (status > 0 && sent) {
            sendErrorText(s, errorText);
            // The echo's value does not matter, but it must be taken off the stream or the next
            // read would find it in front of its own data.
            readStatus(s);
        }
    }
    return status;
}

int readFailed(std::string& errorText) {
    errorText = kReadFailedText;
    return ERR_FAIL_SOCKREAD;
}

}  // namespace

// The buffer must hold length bytes. Only chunks read in full are counted, so a result below
// length shows that the transfer broke off.
int socketReadLargeBlock(QUELTO_SOCKET* s, char* buffer, int length) {
    markInitialised();
    if (length <= 0) return 0;
    int count = 0;
    receiveChunks(s, length, [&](long long i, int n, std::string& errorText) {
        if (socketRead(s, buffer + i * QV_SOCKET_CHUNK, n) != n) return readFailed(errorText);
        count += n;
        return 0;
    });
    return count;
}

bool socketReadIntoFile(QUELTO_SOCKET* s, int fileDescriptor, long long length, const char* fileName) {
    markInitialised();
    if (length <= 0) return false;
    // One buffer serves all chunks, so memory use does not grow with the file.
    std::vector<char> chunk(QV_SOCKET_CHUNK);
    long long count = 0;
    const int status = receiveChunks(s, length, [&](long long, int n, std::string& errorText) {
        if (socketRead(s, chunk.data(), n) != n) return readFailed(errorText);
        count += n;
        if (writeFasta(fileDescriptor, chunk.data(), static_cast<size_t>(n))) return 0;
        // Kept at once, because building the message may change errno before ShowError needs it.
        const int err = errno;
        errorText = GetErrorMsg(ERR_WRITING_FILE_1, s->job, __LINE__, kUnit, err, fileName);
        if (errorText.size() > QV_SOCKET_ERROR_FIELD - 1) errorText.resize(QV_SOCKET_ERROR_FIELD - 1);
        ShowError(ERR_WRITING_FILE_1, s->job, __LINE__, kUnit, err, fileName);
        // The cast gives every return of the lambda the type int, which its deduced return type
        // requires.
        return static_cast<int>(ERR_WRITING_FILE_1);
    });
    // The file may already hold earlier chunks when this is false; the descriptor is left open for
    // the caller either way.
    return status == 0 && count == length;
}

// Tries a TCP connection to the echo port without sending anything. No echo service is needed: a
// refused connection also shows that a computer is there, and only a timeout counts as silence.
bool anyComputerAtThisAddress(COMPUTER_ADDRESS* node) {
    markInitialised();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ShowError(ERR_NO_CREAT_SOCK, -1, __LINE__, kUnit, getSockErrorNumber());
        return false;
    }
    char address[20];
    sockaddr_in sa;
    if (!nodeAddress(node, address, false) || !fillSockaddr(address, kEchoPort, sa)) {
        closeSocket(fd);
        return false;
    }
    bool answered = true;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int rc;
        // A signal restarts the wait with the full 3000 ms, so interruptions can lengthen the
        // probe.
        while ((rc = ::poll(&p, 1, kProbeTimeoutMs)) < 0 && errno == EINTR) {}
        if (rc == 0) {
            answered = false;  // nothing answered in time
        } else {
            int err = 0;
            socklen_t len = sizeof err;
            // The descriptor is also writable after a failed connect, so the outcome has to be
            // fetched from SO_ERROR.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == ETIMEDOUT) answered = false;
        }
    } else if (errno == ETIMEDOUT) {
        answered = false;
    }
    closeSocket(fd);
    return answered;
}

// The address buffer needs at least 16 bytes, enough for 15 characters of dotted text and the NUL.
// It is emptied first, so it holds an empty string when nothing is found.
bool ipAddressFromHostName(const char* host, char* address, int index, bool showErrors) {
    markInitialised();
    address[0] = '\0';
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (!host || ::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) {
        if (showErrors) ShowError(ERR_DNS_LOOKUP, -1, __LINE__, kUnit, host ? host : "");
        return false;
    }
    bool found = false;
    int i = 0;
    // Index 0 is the first address and 2 the third; a negative index, or one past the end of the
    // list, finds nothing.
    for (addrinfo* a = list; a && index >= 0; a = a->ai_next, ++i) {
        if (i < index) continue;
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) && std::strlen(text) <= 15) {
            std::snprintf(address, 16, "%s", text);
            found = true;
        }
        break;
    }
    ::freeaddrinfo(list);
    return found;
}

const char* hostNameFromIpAddress(const char* address) {
    markInitialised();
    // The result points into this per-thread buffer, so the next call on the same thread
    // overwrites it; a caller that keeps the name must copy it.
    static thread_local char name[NI_MAXHOST];
    sockaddr_in sa;
    if (!address || !fillSockaddr(address, 0, sa)) return nullptr;
    // NI_NAMEREQD makes an address without a name fail; otherwise its numeric text would come back
    // as if it were a host name.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return nullptr;
    return name;
}
