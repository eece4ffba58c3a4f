#pragma once

// The baseline client of the benchmarks: one blocking TCP socket that sends a
// request and reads up to the NUL that ends the answer.

#include <string>

namespace BenchSupport {

class BareClient {
public:
    BareClient(const std::string& address, unsigned short port);
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool send(const std::string& request) const;
    // Reads up to and including the next NUL; false when the peer closed.
    bool readAnswer();
    // send, then readAnswer.
    bool roundTrip(const std::string& request);

private:
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace BenchSupport
