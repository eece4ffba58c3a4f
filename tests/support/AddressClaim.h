#pragma once

// A test's claim on a loopback address and port, for as long as it is held,
// among every test process of this network namespace: while one fake
// projector holds its address, also when it has stopped listening to see
// connections refused, no fake projector of a test running beside it takes
// that address. The claim is a lock on a file named for the address, so it
// ends with the process whatever way that ends.

#include <QString>

namespace Belvane::Testing {

class AddressClaim {
public:
    AddressClaim() = default;
    ~AddressClaim();
    AddressClaim(const AddressClaim&) = delete;
    AddressClaim& operator=(const AddressClaim&) = delete;

    // Claims address:port; false (and nothing held) when another holds it.
    bool claim(const QString& address, unsigned short port);
    void release();
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

} // namespace Belvane::Testing
