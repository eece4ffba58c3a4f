#pragma once

// Handles one complete incoming message: parses it, completes the pending
// request with its id, or offers it as a notification to the registered
// watches and runs the conversion handler of each watch that accepts it.
// A message whose values would cost more than its length allows, or more
// than any message may make, is not parsed: it is dropped with a warning
// naming the bound it passed, and the request it answers, when its id can be
// read without parsing, fails at once, told as it would be if it were read:
// as the refusal it was, with the error's code and message, when it carries
// an error (an object or a text) and no result, and otherwise (an answer with
// a result, whatever error beside it) as an answer that could not be read,
// with its length.
// Nothing a peer sends escapes from handle(): every failure is caught and
// logged, and a failing watch never keeps the message from the others.

#include "dravo/connection/PendingRequestTable.h"
#include "dravo/connection/RegisteredWatchList.h"
#include "dravo/connection/WatchConversionHandlers.h"

#include "protocol/ValueCountScan.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace Tavrenna::DravoDevice {

// The id of a message that carries none; no request uses it.
constexpr int NO_MESSAGE_ID = 0;

// "id" of a message read as an integer under the device read rules; 0 when
// absent or null. Throws std::runtime_error for an id that is no number.
int messageId(const Json::Value& message);

// The connection's own response to request id when no usable answer came:
// {"jsonrpc": "2.0", "id": id, "error": text}, with no "result".
Json::Value errorResponse(int id, const std::string& text);

class IncomingMessageDispatcher {
public:
    IncomingMessageDispatcher(std::shared_ptr<PendingRequestTable> pendingRequests,
                              std::shared_ptr<RegisteredWatchList> registeredWatches,
                              std::shared_ptr<WatchConversionHandlerMap> conversionHandlers);

    // text: the message's bytes before its NUL. Never throws.
    void handle(const QByteArray& text) noexcept;
    void handle(const char* text, std::size_t length) noexcept;

    // Notifications are no longer offered to watches once this is set.
    void stopWatches() { m_watchesStopped = true; }
    bool watchesStopped() const { return m_watchesStopped; }

    // Nothing is handed on any more once this is set: a message still being
    // read is dropped once read, and later ones are not read. For a
    // connection that has been let go while its bytes were being handled.
    void stop() { m_stopped = true; }

private:
    void dispatch(const char* text, std::size_t length);
    void dropTooManyValues(const Ostrabel::Protocol::JsonRPC::ValueCountScan& scan);
    void offerToWatches(Json::Value&& message);

    std::shared_ptr<PendingRequestTable> m_pendingRequests;
    std::shared_ptr<RegisteredWatchList> m_registeredWatches;
    std::shared_ptr<WatchConversionHandlerMap> m_conversionHandlers;
    std::atomic<bool> m_watchesStopped{false};
    std::atomic<bool> m_stopped{false};
};

} // namespace Tavrenna::DravoDevice
