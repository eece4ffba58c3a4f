#include "dravo/connection/IncomingMessageDispatcher.h"

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "platform/device/Exceptions.h"
#include "platform/qslog/QsLog.h"
#include "protocol/JsonRead.h"
#include "protocol/Marshelm.h"

#include <exception>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;
using Ostrabel::Device::Exceptions::CmdResponseParseException;
using Ostrabel::Protocol::JsonRPC::ValueCountScan;

int messageId(const Json::Value& message)
{
    if (!JsonRead::isMember(message, "id"))
        return NO_MESSAGE_ID;
    return JsonRead::asInt(JsonRead::member(message, "id"));
}

Json::Value errorResponse(int id, const std::string& text)
{
    Json::Value response(Json::objectValue);
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["error"] = text;
    return response;
}

IncomingMessageDispatcher::IncomingMessageDispatcher(std::shared_ptr<PendingRequestTable> pendingRequests,
                                                     std::shared_ptr<RegisteredWatchList> registeredWatches,
                                                     std::shared_ptr<WatchConversionHandlerMap> conversionHandlers)
    : m_pendingRequests(std::move(pendingRequests))
    , m_registeredWatches(std::move(registeredWatches))
    , m_conversionHandlers(std::move(conversionHandlers))
{
}

void IncomingMessageDispatcher::handle(const QByteArray& text) noexcept
{
    handle(text.constData(), std::size_t(text.size()));
}

void IncomingMessageDispatcher::handle(const char* text, std::size_t length) noexcept
{
    try {
        dispatch(text, length);
    } catch (const std::exception& e) {
        QLOG_WARN().noquote() << "DravoDeviceCommunicator: incoming message dropped: "
                                     + QString::fromStdString(e.what());
    } catch (...) {
        QLOG_WARN().noquote() << "DravoDeviceCommunicator: incoming message dropped after an unknown exception";
    }
}

void IncomingMessageDispatcher::dispatch(const char* text, std::size_t length)
{
    if (m_stopped || !Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler())
        return;

    const ValueCountScan scan(text, length);
    if (scan.tooManyValues()) {
        dropTooManyValues(scan);
        return;
    }
    Json::Value message;
    if (!Ostrabel::Protocol::JsonRPC::JsonProtocolHandler::tryParseResponse(text, length, message, scan))
        return; // not a JSON text: dropped
    if (m_stopped)
        return; // the connection was let go while the text was read

    // messageId throws for an id that cannot be read as an integer; handle()
    // catches it and the message is dropped.
    const int id = messageId(message);
    if (id != NO_MESSAGE_ID) {
        if (m_pendingRequests) {
            if (auto entry = m_pendingRequests->take(id))
                m_pendingRequests->answer(*entry, std::move(message));
        }
        return; // a response, pending or not
    }

    if (m_watchesStopped || !JsonRead::isMember(message, "params"))
        return;
    offerToWatches(std::move(message));
}

namespace {

// The refusal a dropped answer carried, from what the scan read of its
// error: its code and message as the projector sent them, and in place of
// the rest a note that it was dropped, as its data (a refusal's reason is
// never taken from its data).
Json::Value droppedRefusal(int id, const ValueCountScan& scan, const QString& dropped)
{
    Json::Value message;
    const std::string_view literal = scan.errorMessage();
    if (!literal.empty()
        && !Ostrabel::Protocol::JsonRPC::JsonProtocolHandler::tryParseResponse(literal.data(), literal.size(),
                                                                                 message))
        message = Json::Value();
    Json::Value response(Json::objectValue);
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    Json::Value error(Json::objectValue);
    if (const auto code = scan.errorCode())
        error["code"] = *code;
    if (message.isString())
        error["message"] = std::move(message);
    error["data"] = dropped.toStdString();
    response["error"] = std::move(error);
    return response;
}

} // namespace

void IncomingMessageDispatcher::dropTooManyValues(const ValueCountScan& scan)
{
    const int id = scan.id().value_or(NO_MESSAGE_ID);
    const QString dropped = QStringLiteral("DravoDeviceCommunicator: incoming message dropped: ")
                            + QString::fromStdString(scan.tooManyValuesText());
    QString line = dropped;
    std::shared_ptr<PendingRequestTableEntry> entry;
    if (id != NO_MESSAGE_ID && m_pendingRequests)
        entry = m_pendingRequests->take(id);
    if (entry)
        line += QStringLiteral("; request with ID %1 fails").arg(id);
    QLOG_WARN().noquote() << line;
    if (!entry)
        return;
    // Told as it would be if it were read: an answer with a result is an
    // answer, whatever error it carries beside it.
    if (scan.hasError() && !scan.hasResult()) {
        m_pendingRequests->answer(*entry, droppedRefusal(id, scan, dropped));
        return;
    }
    // An answer (a success, whatever its "error") came, but could not be
    // read.
    m_pendingRequests->unreadable(*entry, errorResponse(id, dropped.toStdString()),
                                  "its answer (" + std::to_string(scan.bytes()) + " bytes) could not be read");
}

void IncomingMessageDispatcher::offerToWatches(Json::Value&& message)
{
    if (!m_registeredWatches)
        return;
    const DravoWatchCandidateMsg candidate(std::move(message));
    // One list per message thread, reused message after message.
    thread_local std::vector<RegisteredWatchList::WatchPtr> matched;
    std::vector<RegisteredWatchList::WatchPtr> watches;
    watches.swap(matched);
    m_registeredWatches->matching(candidate, watches);
    struct GiveBack {
        std::vector<RegisteredWatchList::WatchPtr>& list;
        ~GiveBack()
        {
            list.clear();
            list.swap(matched);
        }
    } giveBack{watches};
    for (const auto& watch : watches) {
        try {
            if (watch->isFinished()) {
                m_registeredWatches->remove(watch);
                continue;
            }
            const std::string key = watch->getKey();
            WatchConversionHandler handler;
            if (m_conversionHandlers)
                handler = m_conversionHandlers->findHandler(key);
            QLOG_TRACE().noquote() << "Firing watch handler for: " + QString::fromStdString(key);
            if (handler)
                handler(watch, candidate);
        } catch (const CmdResponseParseException& e) {
            QLOG_DEBUG().noquote() << "DravoDeviceCommunicator watch handling, exception caught: "
                                          + QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            // Any other failure of one watch's conversion or listener still
            // leaves the message to the remaining watches.
            QLOG_WARN().noquote() << "DravoDeviceCommunicator watch handling, exception caught: "
                                         + QString::fromStdString(e.what());
        } catch (...) {
            QLOG_WARN().noquote() << "DravoDeviceCommunicator watch handling, unknown exception caught";
        }
    }
}

} // namespace Tavrenna::DravoDevice
