// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers every request
// through a handler and records what arrived. Also a listener that never
// completes a connection, for connect time-outs. No traffic leaves loopback.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

struct HttpRequest {
    std::string method;
    std::string target;   // the request target exactly as sent
    std::string headers;  // the header lines as sent, CRLF-separated
    // The value of a header (name compared ignoring case); empty when absent.
    std::string header(const std::string& name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string extraHeaders;  // complete header lines, each ending in CRLF
};

class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpTestServer(Handler handler);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    std::vector<HttpRequest> requests() const;

    // A reply handler for a proxy that wants Basic credentials "user:password":
    // 407 without them or with others, else the given handler's reply.
    static Handler requireProxyCredentials(const std::string& userAndPassword, Handler inner);

private:
    void serve();
    void handle(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

// A listening socket on 127.0.0.1 whose accept queue is kept full, so a new
// connection attempt is never completed: a client's connect time-out fires.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;

private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

std::string base64Encode(const std::string& text);

}  // namespace qvtest
