/*
 * Checks the framework's exception types: the text each one builds from its arguments, and that
 * clone() and cloneException keep the dynamic type and the text after the original is gone. The
 * two request-and-response failures also keep their request and response, and a NUL in the request
 * must not cut what() short. Credentials in a request frame must reach neither getRequest() nor
 * what(), while the method and id stay readable.
 */
#include "platform/device/Device.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tavrenna::Ostrabel::Device;
using namespace Tavrenna::Ostrabel::Device::Exceptions;

namespace {

struct SetSomething : Cmd {};

// A request frame as it is sent: the JSON, a line feed and a trailing NUL, so the tests can see
// that the NUL neither cuts the texts nor is dropped from getRequest().
const std::string kFrame = std::string("{\"id\":7,\"jsonrpc\":\"2.0\",\"method\":\"control:set\",\"params\":{\"code\":\"SHU\",\"value\":true}}\n") + '\0';
// The response in styled form, as the failure texts carry it.
const std::string kStyled = "{\n   \"error\" : \"write failed\",\n   \"id\" : 7,\n   \"jsonrpc\" : \"2.0\"\n}\n";

} // namespace

// Every framework exception: its text, and a clone that keeps type and text.
TEST(Exceptions, TextsAndClones)
{
    struct Case {
        std::function<std::unique_ptr<DeviceException>()> make;
        // The short class name; the name checked is this prefixed with "class
        // Tavrenna::Ostrabel::Device::Exceptions::", the form dynamicTypeName gives.
        std::string type;
        std::vector<std::string> textParts;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_unique<CmdResponseIndicatesFailureException>("class X::SetA", kFrame, kStyled); },
         "CmdResponseIndicatesFailureException", {"class X::SetA", "\"code\":\"SHU\"", "write failed"}},
        {[] { return std::make_unique<CmdWatchRegistrationException>("class X::WatchA", kFrame, kStyled); },
         "CmdWatchRegistrationException", {"class X::WatchA", "watch", "write failed"}},
        {[] { return std::make_unique<CommandNotAvailableNowException>(std::make_shared<SetSomething>()); },
         "CommandNotAvailableNowException", {"class (anonymous namespace)::SetSomething", "not available"}},
        {[] { return std::make_unique<CommandParameterValidationException>("class X::GetB", "Result is not an array"); },
         "CommandParameterValidationException", {"class X::GetB: Result is not an array"}},
        {[] { return std::make_unique<CmdResponseParseException>("Failed to extract power state."); },
         "CmdResponseParseException", {"Failed to extract power state."}},
        {[] { return std::make_unique<CmdResultNotAvailableException>("class X::GetC const*"); },
         "CmdResultNotAvailableException", {"class X::GetC const*"}},
        {[] { return std::make_unique<CmdTimeOutException>("class X::GetD", 30); },
         "CmdTimeOutException", {"class X::GetD", "30 seconds"}},
        {[] { return std::make_unique<CmdHandlerNotFoundException>("class X::GetE"); },
         "CmdHandlerNotFoundException", {"No command handler is registered for class X::GetE."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<DeviceException> original = c.make();
        const std::string text = original->what();
        for (const std::string& part : c.textParts) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
        EXPECT_EQ(dynamicTypeName(*original), "class Tavrenna::Ostrabel::Device::Exceptions::" + c.type);
        std::unique_ptr<DeviceException> copy = original->clone();
        // The original is destroyed before the copy is read, so a copy whose text still pointed
        // into the original would fail here.
        original.reset();
        EXPECT_EQ(copy->what(), text);
        EXPECT_EQ(dynamicTypeName(*copy), "class Tavrenna::Ostrabel::Device::Exceptions::" + c.type);
        // cloneException is applied to the copy, a clone of a clone, and must still give the same
        // text.
        std::unique_ptr<DeviceException> viaHelper = cloneException(*copy);
        EXPECT_EQ(viaHelper->what(), text);
    }
}

TEST(Exceptions, OneTextExceptionsGiveTheirTextUnchanged)
{
    // Braces in the text come back as given and are not read as a format.
    EXPECT_STREQ(CmdResponseParseException("Failed to extract x: {}").what(), "Failed to extract x: {}");
    EXPECT_STREQ(CmdResultNotAvailableException("class A const*").what(), "class A const*");
}

TEST(Exceptions, ResponseFailureKeepsTheTextsAsGiven)
{
    CmdResponseIndicatesFailureException e("class X::SetA", kFrame, kStyled);
    EXPECT_EQ(e.getCmdTypeName(), "class X::SetA");
    EXPECT_EQ(e.getRequest(), kFrame); // with its line feed and NUL
    EXPECT_EQ(e.getResponse(), kStyled);
    // what() is a C string: the request's NUL must not cut the response off.
    EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos);

    // A copy made by the copy constructor must keep the request with its NUL and give the same
    // what().
    CmdResponseIndicatesFailureException copy(e);
    EXPECT_EQ(copy.getRequest(), kFrame);
    EXPECT_STREQ(copy.what(), e.what());
}

TEST(Exceptions, CredentialsNeverReachAFailureText)
{
    // Three frames with credentials: a named "password" parameter, the positional parameters of
    // changePassword, and a frame cut off before its closing braces. "s3cret" may show in none of
    // the four texts.
    const std::vector<std::string> frames = {
        std::string("{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"session:connect\",\"params\":{\"password\":\"s3cret\",\"user\":\"admin\"}}\n") + '\0',
        std::string("{\"id\":4,\"jsonrpc\":\"2.0\",\"method\":\"session:changePassword\",\"params\":[\"old-s3cret\",\"new-s3cret\"]}\n") + '\0',
        std::string("{\"id\":5,\"method\":\"session:connect\",\"params\":{\"password\":\"s3cret\"") + '\0', // cut off
    };
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        CmdResponseIndicatesFailureException failure("class X::SetLogin", frame, kStyled);
        CmdWatchRegistrationException watch("class X::SetLogin", frame, kStyled);
        for (const std::string& text : {failure.getRequest(), std::string(failure.what()), watch.getRequest(),
                                        std::string(watch.what())}) {
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        }
    }
    // Masking keeps the method and the id, so the request can still be recognised in a report.
    CmdResponseIndicatesFailureException masked("class X::SetLogin", frames[0], kStyled);
    EXPECT_NE(masked.getRequest().find("\"method\":\"session:connect\""), std::string::npos);
    EXPECT_NE(masked.getRequest().find("\"id\":3"), std::string::npos);
}
