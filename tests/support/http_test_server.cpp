// The loopback HTTP test server and the listener that never completes a
// connection (see http_test_server.h).
#include "http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qvtest {

namespace {

// Answers HTTP requests on loopback from one background thread, and offers a port where connecting
// hangs. serve() accepts one connection at a time and passes it to handle(), which reads the
// header block, records the request under the mutex, calls the handler and sends a single reply.
// The stop pipe wakes the thread for the destructor, which joins it before closing any descriptor.
// The silent listener has no thread: it fills its own queue and never accepts.
int listenOnLoopback(int backlog, int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers can run side by side; getsockname()
    // below reads back the one it chose.
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// send() may take only part of the data, so the loop goes on from the bytes already taken. False
// means that the connection failed midway.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and by
        // default end the whole test process.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

const char* reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(pos, end - pos);
        const size_t colon = line.find(':');
        // The colon must stand exactly at the name's length, so a search for "Proxy" does not
        // match "Proxy-Authorization". The first matching line wins.
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
        pos = end + 2;
    }
    return std::string();
}

std::string base64Encode(const std::string& text) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap around for texts shorter than two
    // bytes. One or two bytes may be left over for the padding branches: "M" gives "TQ==", "Ma"
    // gives "TWE=" and "Man" gives "TWFu".
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) | static_cast<unsigned char>(text[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == text.size()) {
        const unsigned v = static_cast<unsigned char>(text[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = listenOnLoopback(16, &port_);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        // The destructor does not run when a constructor throws, so the listening socket has to be
        // closed by hand here.
        close(listenFd_);
        throw std::runtime_error("pipe failed");
    }
    // Started last and in the body: serve() uses the port's socket and the pipe at once, and
    // mutex_ and requests_, declared after thread_, are constructed by now.
    thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
    const char c = 'x';
    // The byte stays in the pipe until serve() polls again, so a stop asked for while a request is
    // being handled is not lost; the join then waits for that request to finish.
    while (write(stopPipe_[1], &c, 1) < 0 && errno == EINTR) {}
    if (thread_.joinable()) thread_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    close(listenFd_);
}

std::string HttpTestServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

// The expected header is computed once and captured by value together with the inner handler, so
// the result may outlive the arguments. The match is exact, including the case of "Basic", and on
// a mismatch the inner handler is not called.
HttpTestServer::Handler HttpTestServer::requireProxyCredentials(const std::string& userAndPassword, Handler inner) {
    const std::string expected = "Basic " + base64Encode(userAndPassword);
    return [expected, inner](const HttpRequest& request) {
        if (request.header("Proxy-Authorization") != expected) {
            HttpReply reply;
            reply.status = 407;
            reply.body = "proxy credentials refused";
            reply.extraHeaders = "Proxy-Authenticate: Basic realm=\"test\"\r\n";
            return reply;
        }
        return inner(request);
    };
}

void HttpTestServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listening socket, so a stop wins over connections that are still
        // waiting.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                handle(fd);
                close(fd);
            }
        }
    }
}

void HttpTestServer::handle(int fd) {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        pollfd pfd = {fd, POLLIN, 0};
        // A client that sends nothing for five seconds is dropped without a reply. Since
        // connections are served one by one, it would otherwise block the others and the
        // destructor's join.
        if (poll(&pfd, 1, 5000) <= 0) return;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        data.append(buffer, static_cast<size_t>(got));
    }
    HttpRequest request;
    const size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // A request line needs two separate spaces. For "GET /a HTTP/1.1" they are at 3 and 6, so the
    // target is the 2 characters from 4, "/a". A line with fewer is neither recorded nor answered.
    if (sp1 == std::string::npos || sp2 == sp1) return;
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // The final + 2 keeps the CRLF of the last header line. With no headers at all, the blank line
    // is found at lineEnd itself and the length comes out as 0.
    request.headers = data.substr(lineEnd + 2, data.find("\r\n\r\n") - lineEnd - 2 + 2);
    {
        // Recorded before the reply goes out, so a client that has its answer finds the request in
        // requests(). The lock ends before the handler runs, so a handler may call requests()
        // itself.
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) +
                           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n" + reply.body;
    writeAll(fd, response);
}

SilentListener::SilentListener() {
    // The smallest backlog, so that a few connections are enough to fill the queue.
    listenFd_ = listenOnLoopback(0, &port_);
    // Fill the accept queue with connections nobody accepts; further
    // connection attempts then get no answer.
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, because a connect() to the full queue would otherwise hang this
        // constructor; its result is ignored for the same reason. The sockets stay open in
        // fillers_ until destruction.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(fd);
    }
    // The connects above may still be in progress; the pause gives the kernel time to fill the
    // queue before a test uses the port.
    usleep(100 * 1000);
}

SilentListener::~SilentListener() {
    for (int fd : fillers_) close(fd);
    close(listenFd_);
}

std::string SilentListener::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace qvtest
