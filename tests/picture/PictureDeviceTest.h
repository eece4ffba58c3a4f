#pragma once

// The connected-device fixture of the picture end-to-end tests: a device on
// the fake projector at 127.0.0.<octet> (commands executed with the shared
// fixture's execute), and what the projector was last sent by method.

#include "RowRunner.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

namespace PictureTest {

class PictureDeviceTest : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    explicit PictureDeviceTest(int octet) : ConnectedDeviceTest(octet) {}

    // The params of the last request of the method; null before there is one.
    Json::Value lastParams(const std::string& method)
    {
        const auto requests = projector.requests(method);
        return requests.empty() ? Json::Value() : requests.back().message["params"];
    }
};

} // namespace PictureTest
