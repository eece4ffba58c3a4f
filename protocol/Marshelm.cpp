/*
 * Holds the single Marshelm of the process, created on the first call to instance, and its
 * constructor gives it a handler of its own.
 */
#include "protocol/Marshelm.h"

namespace Tavrenna::Ostrabel::Protocol {

std::once_flag Marshelm::m_onceFlag;
std::unique_ptr<Marshelm> Marshelm::m_instance;

Marshelm& Marshelm::instance()
{
    std::call_once(m_onceFlag, [] { m_instance.reset(new Marshelm()); });
    return *m_instance;
}

Marshelm::Marshelm()
    : m_jsonProtocolHandler(std::make_shared<JsonRPC::JsonProtocolHandler>())
{
}

Marshelm::Marshelm(const Marshelm& other) = default;
Marshelm& Marshelm::operator=(const Marshelm& other) = default;
Marshelm::~Marshelm() = default;

std::shared_ptr<JsonRPC::JsonProtocolHandler> Marshelm::getJsonProtocolHandler()
{
    // Returns a shared copy, so the caller keeps the handler alive on its own.
    return m_jsonProtocolHandler;
}

} // namespace Tavrenna::Ostrabel::Protocol
