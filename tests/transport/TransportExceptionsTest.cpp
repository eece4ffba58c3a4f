/*
 * Checks the transport exception classes: the default texts of two of them, that copying and
 * assigning keep the given text, and that each of the ten listed classes can be caught both as
 * DeviceException and as std::runtime_error with its text unchanged.
 */
#include "transport/TransportExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tavrenna::Ostrabel::Communication::Exceptions;

TEST(TransportExceptions, DefaultMessages)
{
    EXPECT_STREQ(DeviceNotConnectedException().what(), "Device Not Connected");
    EXPECT_STREQ(DeviceWriteFailedException().what(), "Failed to write to device");
}

TEST(TransportExceptions, CopyAndAssignKeepTheText)
{
    DeviceWriteFailedException original("Host closed the socket unexpectedly: 127.0.0.1:3003");
    DeviceWriteFailedException copy(original);
    EXPECT_STREQ(copy.what(), original.what());

    DeviceWriteFailedException assigned;
    assigned = original;
    EXPECT_STREQ(assigned.what(), "Host closed the socket unexpectedly: 127.0.0.1:3003");

    DeviceException base("first");
    // The right-hand object is a temporary that ends with this statement, so "second" can only be
    // read afterwards if the assigned object holds the text itself.
    base = DeviceException("second");
    EXPECT_STREQ(base.what(), "second");
}

TEST(TransportExceptions, EveryClassIsCaughtAsDeviceExceptionAndRuntimeError)
{
    const std::vector<std::function<void()>> throwers = {
        [] { throw DeviceException("a"); },
        [] { throw DeviceAlreadyConnectedException("a"); },
        [] { throw DeviceConnectionDeniedException("a"); },
        [] { throw DeviceConnectionResetException("a"); },
        [] { throw DeviceNotConnectedException("a"); },
        [] { throw DeviceNotFoundException("a"); },
        [] { throw DevicePasswordIncorrectException("a"); },
        [] { throw DeviceReadFailedException("a"); },
        [] { throw DeviceTimedOutException("a"); },
        [] { throw DeviceWriteFailedException("a"); },
    };
    for (size_t i = 0; i < throwers.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            throwers[i]();
            // Reached only if the call returns without throwing.
            FAIL() << "nothing thrown";
        } catch (const DeviceException& e) {
            // Every class is thrown with "a", so a caught base reference must give back the
            // derived object's own text.
            EXPECT_STREQ(e.what(), "a");
        }
        // Each thrower runs a second time, so the same class is also checked as a
        // std::runtime_error.
        EXPECT_THROW(throwers[i](), std::runtime_error);
    }
}
