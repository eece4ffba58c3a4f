#pragma once

// The process-wide owner of the one JsonProtocolHandler, so that every
// request of the process is numbered by the same counter.

#include "protocol/JsonProtocolHandler.h"

#include <memory>
#include <mutex>

namespace Tavrenna::Ostrabel::Protocol {

class Marshelm {
public:
    static Marshelm& instance();

    // A new object with a handler of its own (ids from 1).
    Marshelm();
    // Copies share the handler of the object they were made from.
    Marshelm(const Marshelm& other);
    Marshelm& operator=(const Marshelm& other);
    virtual ~Marshelm();

    std::shared_ptr<JsonRPC::JsonProtocolHandler> getJsonProtocolHandler();

    static std::once_flag m_onceFlag;
    static std::unique_ptr<Marshelm> m_instance;

private:
    std::shared_ptr<JsonRPC::JsonProtocolHandler> m_jsonProtocolHandler;
};

} // namespace Tavrenna::Ostrabel::Protocol
