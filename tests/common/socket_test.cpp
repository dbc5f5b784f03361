// The cluster socket layer over loopback sockets: lines, blocks, files and
// command acknowledgements, and a listener that talks only to the cluster's
// own computers.
#include "quelto_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CLUSTER_PARAMS.h"
#include "COMPUTER_ADDRESS.h"
#include "lib_startup.h"
#include "scratch_tree.h"

namespace {

// A connected pair of sockets wrapped in two records.
class SocketPairTest : public qvtest::ScratchTreeTest {
protected:
    // Exercises the socket layer by driving both ends of a connection from one process and
    // comparing return values, received bytes and logged message numbers. Most tests use records a
    // and b, joined here by a socketpair and marked open by hand, so no address or port is
    // involved. Where one end waits for the other's answer, the peer runs in a thread that is
    // joined before its results are read. The listener test replaces the pair with real loopback
    // connections from chosen source addresses.
    void SetUp() override {
        ScratchTreeTest::SetUp();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        initialiseSockStruct(&a, 1, 0, 0, 0, 0);
        initialiseSockStruct(&b, 2, 0, 0, 0, 0);
        a.descriptor = fds[0];
        b.descriptor = fds[1];
        a.open = b.open = 1;
    }
    void TearDown() override {
        // Closing goes through the layer's own call, so a test must leave both records usable,
        // even after it has shut down one direction.
        socketClose(&a);
        socketClose(&b);
        ScratchTreeTest::TearDown();
    }
    std::string errorLog() { return tree().read("logs/errorlog.txt"); }

    QUELTO_SOCKET a, b;
};

// The letters repeat every 26 bytes, which does not divide 8192: byte 8192 is 'c', not 'a'. A
// chunk that was lost, repeated or misplaced therefore shows up in the comparison.
std::vector<char> pattern(size_t n) {
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>('a' + i % 26);
    return v;
}

}  // namespace

TEST_F(SocketPairTest, EmptyLineIsOneNulByte) {
    ASSERT_TRUE(socketWriteLine(&a, ""));
    char raw[4] = {'x', 'x', 'x', 'x'};
    // Four bytes are asked for and one arrives, so the terminating NUL is all that was sent.
    ASSERT_EQ(recv(b.descriptor, raw, sizeof raw, MSG_DONTWAIT), 1);
    EXPECT_EQ(raw[0], '\0');

    ASSERT_TRUE(socketWriteLine(&a, ""));
    ASSERT_TRUE(socketWriteLine(&a, "second line"));
    char line[64];
    EXPECT_EQ(socketReadLine(&b, line, sizeof line), 1);
    EXPECT_STREQ(line, "");
    // The count includes the NUL: 11 characters and 1 make 12. The empty line before it was
    // consumed on its own, although both were already waiting in the stream.
    EXPECT_EQ(socketReadLine(&b, line, sizeof line), 12);
    EXPECT_STREQ(line, "second line");
}

TEST_F(SocketPairTest, ReadLineEndsAfterThePeerClosed) {
    ASSERT_TRUE(socketWriteLine(&a, "abc"));
    // Only the sending direction closes. Bytes already sent stay readable, so the first read still
    // gets its whole line and the second finds the end of the stream.
    shutdown(a.descriptor, SHUT_WR);
    char line[64];
    EXPECT_EQ(socketReadLine(&b, line, sizeof line), 4);
    EXPECT_EQ(socketReadLine(&b, line, sizeof line), 0);  // 10001 empty reads
    EXPECT_NE(errorLog().find("M00198"), std::string::npos);
}

TEST_F(SocketPairTest, ReadLineStopsWhenTheBufferFills) {
    ASSERT_TRUE(socketWriteLine(&a, "0123456789"));
    char line[4];
    EXPECT_EQ(socketReadLine(&b, line, sizeof line), 4);
    // The four bytes fill the buffer with no room for a NUL, so the length is given explicitly;
    // treating line as a C string would read past its end.
    EXPECT_EQ(std::string(line, 4), "0123");
    EXPECT_NE(errorLog().find("M00198"), std::string::npos);
}

TEST_F(SocketPairTest, LargeBlocksInChunks) {
    struct Case {
        int length;
        int expected;
        int onWire;
    } cases[] = {
        {1, 1, 1}, {8192, 8192, 8192}, {8193, 8193, 8193}, {20000, 20000, 20000}, {0, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<char> data = pattern(c.length > 0 ? static_cast<size_t>(c.length) : 0);
        int written = -1;
        std::string errorText = "untouched";
        // The writer needs the reader at work at the same time, because it also waits for the
        // reader's verdict; in a single thread the two would block each other.
        std::thread sender([&] { written = socketWriteLargeBlock(&a, data.data(), c.length, errorText); });
        // The extra '#' is a guard byte that must survive the read. For length 0 one byte still
        // crosses the wire, so onWire sizes the buffer, not length.
        std::vector<char> in(static_cast<size_t>(c.onWire) + 1, '#');
        int got = socketReadLargeBlock(&b, in.data(), c.onWire);
        // written and errorText are filled by the thread through references, so they may be read
        // only after the join.
        sender.join();
        EXPECT_EQ(written, c.expected) << c.length;
        EXPECT_EQ(got, c.onWire) << c.length;
        EXPECT_EQ(errorText, "untouched");
        if (c.length > 0) EXPECT_EQ(0, std::memcmp(in.data(), data.data(), static_cast<size_t>(c.length)));
        EXPECT_EQ(in[static_cast<size_t>(c.onWire)], '#') << "wrote past the block";
    }
    EXPECT_NE(errorLog().find("M00266"), std::string::npos);
}

TEST_F(SocketPairTest, ReceiverThatCannotWriteItsFileReportsOnce) {
    std::vector<char> data = pattern(10000);
    int written = -1;
    std::string errorText;
    std::thread sender([&] { written = socketWriteLargeBlock(&a, data.data(), 10000, errorText); });
    // Writing to a descriptor opened read-only fails on the first attempt, whatever user runs the
    // test.
    int readOnly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // 10000 bytes span two chunks of at most 8192, so the receiver still has data to take in after
    // its file has failed.
    EXPECT_FALSE(socketReadIntoFile(&b, readOnly, 10000, "target.dat"));
    sender.join();
    close(readOnly);
    EXPECT_EQ(written, 0);
    // The name was given only to the receiving side, so finding it here shows that the error text
    // travelled back over the socket.
    EXPECT_NE(errorText.find("target.dat"), std::string::npos) << errorText;
    EXPECT_LT(errorText.size(), 500u);
    EXPECT_NE(errorLog().find("M00297"), std::string::npos);
    // Nothing is left unread on either side: the exchange happened exactly once.
    char c;
    // With MSG_DONTWAIT, -1 means that nothing is waiting. A leftover data byte or a second error
    // report would give 1 instead.
    EXPECT_EQ(recv(a.descriptor, &c, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(recv(b.descriptor, &c, 1, MSG_DONTWAIT), -1);
}

TEST_F(SocketPairTest, ReceiveIntoFile) {
    std::vector<char> data = pattern(8193);
    int written = -1;
    std::string errorText;
    std::thread sender([&] { written = socketWriteLargeBlock(&a, data.data(), 8193, errorText); });
    // One byte more than a full chunk of 8192, so the last piece written to the file is a single
    // byte. The path is relative to a working directory one level below the tree's root.
    int fd = open("../data/received.bin", O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(socketReadIntoFile(&b, fd, 8193, "received.bin"));
    sender.join();
    close(fd);
    EXPECT_EQ(written, 8193);
    EXPECT_EQ(tree().read("data/received.bin"), std::string(data.begin(), data.end()));
}

TEST_F(SocketPairTest, CommandAcknowledgement) {
    const std::string ack = QV_SOCKET_COMMAND_ACK;
    // The length is fixed first so that substr(0, 31) below is exactly one character short.
    ASSERT_EQ(ack.size(), 32u);
    struct Case {
        std::string reply;
        bool acknowledged;
    } cases[] = {
        {ack, true},
        {ack + " and more", true},
        {ack.substr(0, 31), false},
        {"NOPE", false},
    };
    for (const auto& c : cases) {
        std::string command;
        std::thread peer([&] {
            char line[100];
            socketReadLine(&b, line, sizeof line);
            command = line;
            socketWriteLine(&b, c.reply.c_str());
        });
        // Only the first 32 characters decide: a reply that goes on after them is accepted, one
        // that stops at 31 is not.
        EXPECT_EQ(socketWriteCommand(&a, "STOP_SEARCH"), c.acknowledged) << c.reply;
        peer.join();
        EXPECT_EQ(command, "STOP_SEARCH");
    }
}

namespace {

// The listener is opened on port 0, which lets the system pick a free port; this asks which one it
// was and converts it from network byte order.
uint16_t boundPort(int fd) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// Connects from a chosen loopback address; answers the descriptor.
int connectFrom(const char* from, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST_F(SocketPairTest, ListenerTalksOnlyToTheClusterComputers) {
    // The parameters are global, so nodes set elsewhere are cleared before the peer check depends
    // on them.
    cluster_params.defaultValues();  // master 127.0.0.1, no nodes
    QUELTO_SOCKET listener;
    initialiseSockStruct(&listener, 3, 0, 0, 0, 0);
    ASSERT_TRUE(serverSocketOpen(&listener, 0, "127.0.0.1"));
    const uint16_t port = boundPort(listener.descriptor);

    // The connection completes in the kernel's queue before the server thread exists, so the
    // stranger is first in line.
    int stranger = connectFrom("127.0.0.2", port);
    ASSERT_GE(stranger, 0);
    COMPUTER_ADDRESS master;
    master.port = port;
    QUELTO_SOCKET client;
    initialiseSockStruct(&client, 4, 0, 0, 0, port);

    QUELTO_SOCKET* accepted = nullptr;
    std::thread server([&] { accepted = serverSocketAwaitCommunicationAttempt(&listener, true); });
    char c;
    // This blocking read also sets the order: it returns 0 only once the stranger has been turned
    // away, and the master connects after that. The same await call must therefore pass over one
    // caller and return the next.
    EXPECT_EQ(recv(stranger, &c, 1, 0), 0) << "a stranger's connection is closed";
    close(stranger);
    ASSERT_TRUE(clientSocketOpen(&client, true, &master));
    server.join();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->kind, 2);
    EXPECT_EQ(accepted->open, 1);
    ASSERT_TRUE(socketWriteLine(&client, "hello"));
    char line[16];
    EXPECT_EQ(socketReadLine(accepted, line, sizeof line), 6);
    EXPECT_STREQ(line, "hello");

    // A node of the node table is let in as well.
    cluster_params.numNodes = 1;
    copyToFixedText(cluster_params.nodes[0].inetAddress, sizeof cluster_params.nodes[0].inetAddress, "127.0.0.3");
    EXPECT_TRUE(isClusterPeerAddress("127.0.0.3"));
    EXPECT_TRUE(isClusterPeerAddress("127.0.0.1"));
    EXPECT_FALSE(isClusterPeerAddress("127.0.0.2"));
    EXPECT_FALSE(isClusterPeerAddress(""));

    socketClose(accepted);
    // The accepted record belongs to the caller, who closes its socket first and then frees it.
    delete accepted;
    socketClose(&client);
    socketClose(&listener);
    // The first call reports 1 and a repeat reports 0. Afterwards the await call must answer null
    // at once, since here it runs on the test's own thread and would hang it.
    EXPECT_EQ(closeSocketLibrary(), 1);
    EXPECT_EQ(closeSocketLibrary(), 0);
    EXPECT_EQ(serverSocketAwaitCommunicationAttempt(&listener, false), nullptr);
}

TEST_F(SocketPairTest, ClientWithoutAnyAddressDoesNotConnect) {
    COMPUTER_ADDRESS node;
    node.inetAddress[0] = '\0';
    node.hostName[0] = '\0';
    QUELTO_SOCKET client;
    initialiseSockStruct(&client, 5, 0, 0, 0, 0);
    // With neither an address nor a host name there is nothing to try, and the record must end
    // with no descriptor and not marked open.
    EXPECT_FALSE(clientSocketOpen(&client, false, &node));
    EXPECT_EQ(client.descriptor, -1);
    EXPECT_EQ(client.open, 0);
}

TEST_F(SocketPairTest, ProbeCountsARefusalAsAComputer) {
    COMPUTER_ADDRESS node;  // 127.0.0.1, nothing listens on port 7
    // A refused connection is still an answer from the machine, so it counts as a computer being
    // there.
    EXPECT_TRUE(anyComputerAtThisAddress(&node));
    char address[20];
    EXPECT_TRUE(ipAddressFromHostName("localhost", address, 0, false));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_FALSE(ipAddressFromHostName("localhost", address, 50, false));
    EXPECT_STREQ(address, "");
}
