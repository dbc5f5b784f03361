// The address of one cluster computer.
#include "qv_computeraddress.h"

#include <string>

namespace quelto_varnhal {

// Holds host name, inet address and port of one computer, and beside them a single text form of
// the three. Each setter rebuilds that text through setCustomString, while copyFrom takes it over
// unchanged and defaultValues empties it. The Cluster reader fills the fields directly and keeps
// the text of its line there instead.
qv_computeraddress::qv_computeraddress() : port_(0) { defaultValues(); }

qv_computeraddress::qv_computeraddress(const qv_computeraddress& other) : port_(0) { copyFrom(&other); }

qv_computeraddress& qv_computeraddress::operator=(const qv_computeraddress& other) {
    copyFrom(&other);
    return *this;
}

qv_computeraddress::~qv_computeraddress() = default;

void qv_computeraddress::defaultValues() {
    inetAddress_ = "127.0.0.1";
    hostName_ = "localhost";
    port_ = 0;
    customString_.clear();
}

void qv_computeraddress::copyFrom(const qv_computeraddress* src) {
    if (src == nullptr || src == this) return;
    inetAddress_ = src->inetAddress_;
    hostName_ = src->hostName_;
    port_ = src->port_;
    customString_ = src->customString_;
}

std::string qv_computeraddress::getInetAddress() const { return inetAddress_; }
std::string qv_computeraddress::getHostName() const { return hostName_; }
int qv_computeraddress::getPort() const { return port_; }

void qv_computeraddress::setInetAddress(const char* address) {
    inetAddress_ = address != nullptr ? address : "";
    setCustomString();
}

void qv_computeraddress::setHostName(const char* name) {
    hostName_ = name != nullptr ? name : "";
    setCustomString();
}

void qv_computeraddress::setPort(unsigned int port) {
    // Just the low 16 bits are stored, so 65536 becomes 0.
    port_ = static_cast<std::uint16_t>(port & 0xFFFFu);
    setCustomString();
}

// Builds host, comma, inet address, colon and port. Without an inet address the port is left out
// too: host "node1" with port 6000 gives just "node1".
void qv_computeraddress::setCustomString() {
    customString_ = hostName_;
    if (!inetAddress_.empty()) {
        customString_ += ",";
        customString_ += inetAddress_;
        customString_ += ":";
        customString_ += std::to_string(static_cast<unsigned int>(port_));
    }
}

}  // namespace quelto_varnhal
