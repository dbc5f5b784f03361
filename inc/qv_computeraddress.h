// The address of one computer of a cluster: host name, numeric internet
// address, port, and the text in which the Cluster section writes them.
#pragma once

#include <cstdint>
#include <string>

namespace quelto_varnhal {

class qv_clusterparams;

class qv_computeraddress {
public:
    qv_computeraddress();
    qv_computeraddress(const qv_computeraddress& other);
    qv_computeraddress& operator=(const qv_computeraddress& other);
    virtual ~qv_computeraddress();

    // "127.0.0.1", "localhost", port 0 and an empty address text.
    void defaultValues();
    // Copies the four fields as they are (the text is not rebuilt).
    void copyFrom(const qv_computeraddress* src);

    std::string getInetAddress() const;
    std::string getHostName() const;
    int getPort() const;

    // Each stores its field and rebuilds the address text.
    void setInetAddress(const char* address);
    void setHostName(const char* name);
    void setPort(unsigned int port);  // keeps the low 16 bits

    // Rebuilds the address text: the host name, then, when the inet address
    // is not empty, "," and the address and ":" and the port.
    void setCustomString();

private:
    // The Cluster section reads and writes the address text directly.
    friend class qv_clusterparams;

    std::string inetAddress_;
    std::string hostName_;
    std::uint16_t port_;
    std::string customString_;
};

}  // namespace quelto_varnhal
