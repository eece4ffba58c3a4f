#pragma once

// The exceptions of the device framework. Handlers build the response-failure
// exceptions and hand them to a failure callback; result getters and the
// notification conversions throw the others. Every type is copyable and can
// clone itself, so that an exception built on a handler's stack can be kept
// beyond that handler. Copies and clones share their texts: a text is made
// once, however often the exception is handed on.

#include <exception>
#include <memory>
#include <string>

namespace Tavrenna::Ostrabel::Device {

class Cmd;

namespace Exceptions {

// Base of all framework exceptions; what() gives the message.
class DeviceException : public std::exception {
public:
    explicit DeviceException(std::string message);
    DeviceException(const DeviceException&) = default;
    DeviceException& operator=(const DeviceException&) = default;
    ~DeviceException() override;

    const char* what() const noexcept override;
    const std::string& message() const { return *m_message; }

    // A heap copy of the full dynamic type.
    virtual std::unique_ptr<DeviceException> clone() const;

protected:
    void setMessage(std::string message);

private:
    std::shared_ptr<const std::string> m_message;
};

// What the two response failures share: the command's type name, the request
// text (with the credentials of a login or password-change request masked)
// and the response text.
class CmdRequestFailureException : public DeviceException {
public:
    const std::string& getCmdTypeName() const { return m_cmdTypeName; }
    const std::string& getRequest() const { return m_request; }
    const std::string& getResponse() const { return *m_response; }

protected:
    // what() gives the type name, ": ", the summary, then the request and the
    // response on lines of their own.
    CmdRequestFailureException(const std::string& cmdTypeName, const char* summary, const std::string& request,
                               const std::string& response);

private:
    std::string m_cmdTypeName;
    std::string m_request;
    std::shared_ptr<const std::string> m_response;
};

// A Get, Set or Do response without "result".
class CmdResponseIndicatesFailureException : public CmdRequestFailureException {
public:
    CmdResponseIndicatesFailureException(const std::string& cmdTypeName, const std::string& request,
                                         const std::string& response);
    std::unique_ptr<DeviceException> clone() const override;
};

// A watch registration answered without "result".
class CmdWatchRegistrationException : public CmdRequestFailureException {
public:
    CmdWatchRegistrationException(const std::string& cmdTypeName, const std::string& request,
                                  const std::string& response);
    std::unique_ptr<DeviceException> clone() const override;
};

// The device answered with an "error": the command cannot be carried out now.
class CommandNotAvailableNowException : public DeviceException {
public:
    explicit CommandNotAvailableNowException(const std::shared_ptr<Cmd>& cmd);
    explicit CommandNotAvailableNowException(const Cmd& cmd);
    const std::string& getCmdTypeName() const { return m_cmdTypeName; }
    std::unique_ptr<DeviceException> clone() const override;

private:
    std::string m_cmdTypeName;
};

// A response of the wrong shape for the command. what() gives the type name,
// ": " and the text.
class CommandParameterValidationException : public DeviceException {
public:
    CommandParameterValidationException(const std::string& cmdTypeName, const std::string& text);
    const std::string& getCmdTypeName() const { return m_cmdTypeName; }
    const std::string& getText() const { return m_text; }
    std::unique_ptr<DeviceException> clone() const override;

private:
    std::string m_cmdTypeName;
    std::string m_text;
};

// A message that cannot be read; what() gives the message unchanged.
class CmdResponseParseException : public DeviceException {
public:
    explicit CmdResponseParseException(const std::string& message);
    std::unique_ptr<DeviceException> clone() const override;
};

// Thrown by a result getter while no result is stored; what() gives the text
// it was made from (the type name of the getter's object pointer).
class CmdResultNotAvailableException : public DeviceException {
public:
    explicit CmdResultNotAvailableException(const std::string& text);
    std::unique_ptr<DeviceException> clone() const override;
};

// The command had no outcome within the time-out of its execution.
class CmdTimeOutException : public DeviceException {
public:
    CmdTimeOutException(const std::string& cmdTypeName, double timeoutSeconds);
    const std::string& getCmdTypeName() const { return m_cmdTypeName; }
    double getTimeoutSeconds() const { return m_timeoutSeconds; }
    std::unique_ptr<DeviceException> clone() const override;

private:
    std::string m_cmdTypeName;
    double m_timeoutSeconds;
};

// The device has no handler registered for the command's class.
class CmdHandlerNotFoundException : public DeviceException {
public:
    explicit CmdHandlerNotFoundException(const std::string& cmdTypeName);
    const std::string& getCmdTypeName() const { return m_cmdTypeName; }
    std::unique_ptr<DeviceException> clone() const override;

private:
    std::string m_cmdTypeName;
};

// A copy of any exception that may travel on: framework exceptions keep their
// dynamic type, anything else becomes a DeviceException with the same text.
std::unique_ptr<DeviceException> cloneException(const std::exception& e);

} // namespace Exceptions
} // namespace Tavrenna::Ostrabel::Device
