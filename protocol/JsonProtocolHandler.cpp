#include "protocol/JsonProtocolHandler.h"

#include "protocol/CompactText.h"
#include "protocol/ParseExceptions.h"

#include <json/reader.h>

#include <exception>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

const int JsonProtocolHandler::FIRST_JSON_REQUEST_ID = 1;

JsonProtocolHandler::JsonProtocolHandler()
    : m_nextRequestId(FIRST_JSON_REQUEST_ID)
    , m_marshalJson(MarshalJson::instance())
{
}

JsonProtocolHandler::~JsonProtocolHandler() = default;

int JsonProtocolHandler::buildJsonRequest(std::string& request, const std::string& method, const Json::Value& params)
{
    // Wraps around like any 32-bit counter after 2^32 requests.
    const int id = m_nextRequestId.fetch_add(1);

    Json::Value document(Json::objectValue);
    document["jsonrpc"] = "2.0";
    document["id"] = id;
    document["method"] = method;
    document["params"] = params;

    request.clear();
    Protocol::Detail::appendCompactText(document, request);
    request += '\n';
    request += '\0';
    return id;
}

int JsonProtocolHandler::getRequestString(std::string& request, const std::string& method)
{
    return buildJsonRequest(request, method, Json::Value(Json::arrayValue));
}

Json::Value JsonProtocolHandler::parseResponseString(const std::string& text)
{
    Json::Value document;
    if (!tryParseResponse(text.data(), text.size(), document))
        throw Exceptions::ParseException("JsonProtocolHandler failed to parse: " + text);
    return document;
}

bool JsonProtocolHandler::tryParseResponse(const char* text, std::size_t size, Json::Value& document)
{
    return tryParseResponse(text, size, document, ValueCountScan(text, size));
}

bool JsonProtocolHandler::tryParseResponse(const char* text, std::size_t size, Json::Value& document,
                                           const ValueCountScan& scan)
{
    if (scan.tooManyValues())
        return false;
    // One reader per thread: a parse starts from a clean state, and the
    // reader's own buffers are made once instead of on every message.
    thread_local Json::Reader reader;
    try {
        // Comments are accepted but not kept: nothing shows them, and keeping
        // them makes the reader look back from each comment to the last value
        // for a line break, which costs the square of a text padded with
        // comments on one line.
        return reader.parse(text, text + size, document, false);
    } catch (const std::exception&) {
        // The reader throws instead of failing on some input (nesting too
        // deep); that is a text it cannot parse like any other.
        return false;
    }
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
