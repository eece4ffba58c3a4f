#pragma once

// Failures of the discovery library. Callers catch TavrennaSeekmarkException.

#include <stdexcept>
#include <string>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace Exceptions {

class TavrennaSeekmarkException : public std::runtime_error {
public:
    explicit TavrennaSeekmarkException(const std::string& message);
    TavrennaSeekmarkException(const TavrennaSeekmarkException& other);
    virtual ~TavrennaSeekmarkException();

    // The whole message of every exception of this family.
    const char* what() const noexcept override;

protected:
    std::string m_message;
};

// A DNS-SD browse could not be started.
class BonjourBrowserInitException : public TavrennaSeekmarkException {
public:
    explicit BonjourBrowserInitException(const std::string& detail);
    BonjourBrowserInitException(const BonjourBrowserInitException& other);
    virtual ~BonjourBrowserInitException();
    const char* what() const noexcept override;
};

class BonjourServiceNotInitializedException : public TavrennaSeekmarkException {
public:
    explicit BonjourServiceNotInitializedException(const std::string& detail);
    BonjourServiceNotInitializedException(const BonjourServiceNotInitializedException& other);
    virtual ~BonjourServiceNotInitializedException();
    const char* what() const noexcept override;
};

} // namespace Exceptions
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
