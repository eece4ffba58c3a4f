/*
 * Builds the messages of the discovery exceptions: each class keeps its whole text in m_message,
 * and what() returns that rather than the runtime_error text, which stays empty.
 */
#include "discovery/SeekmarkExceptions.h"

#include <sstream>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace Exceptions {

namespace {

// The detail is taken as a C string: it ends at its first NUL character.
std::string prefixed(const char* prefix, const std::string& detail)
{
    std::ostringstream text;
    text << prefix << detail.c_str();
    return text.str();
}

} // namespace

TavrennaSeekmarkException::TavrennaSeekmarkException(const std::string& message)
    : std::runtime_error(""), m_message(message)
{
}

// The defaulted copy copies m_message, so a copied exception returns its own text.
TavrennaSeekmarkException::TavrennaSeekmarkException(const TavrennaSeekmarkException& other) = default;

TavrennaSeekmarkException::~TavrennaSeekmarkException() = default;

const char* TavrennaSeekmarkException::what() const noexcept
{
    // The pointer stays valid while this exception object lives.
    return m_message.c_str();
}

BonjourBrowserInitException::BonjourBrowserInitException(const std::string& detail)
    : TavrennaSeekmarkException(std::string())
{
    // The base only received an empty string; the prefixed text is assigned here once it is built
    // from the detail.
    m_message = prefixed("Could not initialize the Bonjour browser: ", detail);
}

BonjourBrowserInitException::BonjourBrowserInitException(const BonjourBrowserInitException& other) = default;

BonjourBrowserInitException::~BonjourBrowserInitException() = default;

const char* BonjourBrowserInitException::what() const noexcept
{
    return m_message.c_str();
}

BonjourServiceNotInitializedException::BonjourServiceNotInitializedException(const std::string& detail)
    : TavrennaSeekmarkException(std::string())
{
    // Built the same way with another prefix: a detail "timeout" gives "The Bonjour service was
    // not initialized: timeout".
    m_message = prefixed("The Bonjour service was not initialized: ", detail);
}

BonjourServiceNotInitializedException::BonjourServiceNotInitializedException(
    const BonjourServiceNotInitializedException& other) = default;

BonjourServiceNotInitializedException::~BonjourServiceNotInitializedException() = default;

const char* BonjourServiceNotInitializedException::what() const noexcept
{
    return m_message.c_str();
}

} // namespace Exceptions
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
