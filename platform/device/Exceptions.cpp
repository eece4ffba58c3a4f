/*
 * Builds the framework's exception texts and heap copies. Each constructor sets its own fields
 * first and then composes the message, which the base keeps as one shared string, so copies and
 * clones reuse it. Response failures mask credentials in the request, and both request and
 * response pass through printable before they reach what(). Each clone override copies its own
 * type, and cloneException either dispatches to clone or falls back to a plain DeviceException.
 */
#include "platform/device/Exceptions.h"

#include "platform/device/Cmd.h"
#include "platform/device/CredentialMask.h"
#include "platform/device/TypeName.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace Tavrenna::Ostrabel::Device::Exceptions {

namespace {

// A text fit for what(): the frame's trailing line feed and NUL dropped and
// any other NUL shown as a blank, since what() ends at the first NUL.
std::string printable(const std::string& text)
{
    std::string out = text;
    // Only the tail is trimmed: a frame "{...}\n\0" loses its NUL and line feed, while blanks and
    // inner line breaks stay.
    while (!out.empty() && (out.back() == '\0' || out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    // what() returns c_str(), which a reader stops at the first NUL, so inner NULs become blanks
    // to keep the rest visible.
    for (char& c : out) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return out;
}

std::string responseFailureText(const std::string& cmdTypeName, const char* what, const std::string& request,
                                const std::string& response)
{
    const std::string shownRequest = printable(request);
    const std::string shownResponse = printable(response);
    std::string text;
    // The fixed parts ": ", "\nRequest: " and "\nResponse: " take 2 + 10 + 11 = 23 characters, so
    // 24 covers them without regrowth.
    text.reserve(cmdTypeName.size() + std::strlen(what) + shownRequest.size() + shownResponse.size() + 24);
    text.append(cmdTypeName).append(": ").append(what).append("\nRequest: ").append(shownRequest);
    text.append("\nResponse: ").append(shownResponse);
    return text;
}

} // namespace

// The text sits behind a shared pointer, so copying the exception shares it instead of duplicating
// it.
DeviceException::DeviceException(std::string message)
    : m_message(std::make_shared<const std::string>(std::move(message)))
{
}

DeviceException::~DeviceException() = default;

const char* DeviceException::what() const noexcept
{
    return m_message->c_str();
}

void DeviceException::setMessage(std::string message)
{
    // A fresh string is installed rather than the old one edited, so copies made before keep their
    // text.
    m_message = std::make_shared<const std::string>(std::move(message));
}

std::unique_ptr<DeviceException> DeviceException::clone() const
{
    return std::make_unique<DeviceException>(*this);
}

// The base gets an empty message because the text needs the masked request, which exists only once
// the members are built; members initialize in declaration order: type name, then request, then
// response.
CmdRequestFailureException::CmdRequestFailureException(const std::string& cmdTypeName, const char* summary,
                                                       const std::string& request, const std::string& response)
    : DeviceException(std::string())
    , m_cmdTypeName(cmdTypeName)
    , m_request(maskCredentials(request))
    , m_response(std::make_shared<const std::string>(response))
{
    // Built from m_request, the masked copy, so the raw request never reaches what(); the response
    // is shown in full.
    setMessage(responseFailureText(m_cmdTypeName, summary, m_request, *m_response));
}

CmdResponseIndicatesFailureException::CmdResponseIndicatesFailureException(const std::string& cmdTypeName,
                                                                           const std::string& request,
                                                                           const std::string& response)
    : CmdRequestFailureException(cmdTypeName, "the device reported a failure.", request, response)
{
}

std::unique_ptr<DeviceException> CmdResponseIndicatesFailureException::clone() const
{
    return std::make_unique<CmdResponseIndicatesFailureException>(*this);
}

CmdWatchRegistrationException::CmdWatchRegistrationException(const std::string& cmdTypeName,
                                                             const std::string& request,
                                                             const std::string& response)
    : CmdRequestFailureException(cmdTypeName, "the device refused the watch registration.", request, response)
{
}

std::unique_ptr<DeviceException> CmdWatchRegistrationException::clone() const
{
    return std::make_unique<CmdWatchRegistrationException>(*this);
}

// A null command gives the text "(no command)" in place of a type name.
CommandNotAvailableNowException::CommandNotAvailableNowException(const std::shared_ptr<Cmd>& cmd)
    : DeviceException(std::string())
    , m_cmdTypeName(cmd ? dynamicTypeName(*cmd) : std::string("(no command)"))
{
    setMessage(m_cmdTypeName + ": the command is not available now.");
}

CommandNotAvailableNowException::CommandNotAvailableNowException(const Cmd& cmd)
    : DeviceException(std::string())
    , m_cmdTypeName(dynamicTypeName(cmd))
{
    setMessage(m_cmdTypeName + ": the command is not available now.");
}

std::unique_ptr<DeviceException> CommandNotAvailableNowException::clone() const
{
    return std::make_unique<CommandNotAvailableNowException>(*this);
}

CommandParameterValidationException::CommandParameterValidationException(const std::string& cmdTypeName,
                                                                         const std::string& text)
    : DeviceException(cmdTypeName + ": " + text)
    , m_cmdTypeName(cmdTypeName)
    , m_text(text)
{
}

std::unique_ptr<DeviceException> CommandParameterValidationException::clone() const
{
    return std::make_unique<CommandParameterValidationException>(*this);
}

// The message is stored as given, with no type name in front.
CmdResponseParseException::CmdResponseParseException(const std::string& message) : DeviceException(message) {}

std::unique_ptr<DeviceException> CmdResponseParseException::clone() const
{
    return std::make_unique<CmdResponseParseException>(*this);
}

CmdResultNotAvailableException::CmdResultNotAvailableException(const std::string& text) : DeviceException(text) {}

std::unique_ptr<DeviceException> CmdResultNotAvailableException::clone() const
{
    return std::make_unique<CmdResultNotAvailableException>(*this);
}

CmdTimeOutException::CmdTimeOutException(const std::string& cmdTypeName, double timeoutSeconds)
    : DeviceException(std::string())
    , m_cmdTypeName(cmdTypeName)
    , m_timeoutSeconds(timeoutSeconds)
{
    std::ostringstream text;
    // Default stream formatting prints six significant digits: 30.0 shows as "30" and 2.5 as
    // "2.5".
    text << m_cmdTypeName << ": no outcome within the time-out of " << timeoutSeconds << " seconds.";
    setMessage(text.str());
}

std::unique_ptr<DeviceException> CmdTimeOutException::clone() const
{
    return std::make_unique<CmdTimeOutException>(*this);
}

CmdHandlerNotFoundException::CmdHandlerNotFoundException(const std::string& cmdTypeName)
    : DeviceException("No command handler is registered for " + cmdTypeName + ".")
    , m_cmdTypeName(cmdTypeName)
{
}

std::unique_ptr<DeviceException> CmdHandlerNotFoundException::clone() const
{
    return std::make_unique<CmdHandlerNotFoundException>(*this);
}

std::unique_ptr<DeviceException> cloneException(const std::exception& e)
{
    // The cast matches every subclass, and the virtual clone rebuilds the exact dynamic type.
    if (const auto* device = dynamic_cast<const DeviceException*>(&e)) {
        return device->clone();
    }
    // Any other exception keeps only its what() text; its type is lost.
    return std::make_unique<DeviceException>(e.what());
}

} // namespace Tavrenna::Ostrabel::Device::Exceptions
