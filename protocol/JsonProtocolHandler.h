#pragma once

// Writes JSON-RPC 2.0 request texts under one process-wide increasing id and
// parses received texts. A request text is the compact JSON document (object
// members in ascending byte order), a line feed and a NUL byte; its length
// counts the NUL.

#include "protocol/MarshalJson.h"
#include "protocol/ValueCountScan.h"

#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

class JsonProtocolHandler {
public:
    static const int FIRST_JSON_REQUEST_ID;

    JsonProtocolHandler();
    ~JsonProtocolHandler();

    JsonProtocolHandler(const JsonProtocolHandler&) = delete;
    JsonProtocolHandler& operator=(const JsonProtocolHandler&) = delete;

    // Replaces request with the text of {"id", "jsonrpc": "2.0", "method",
    // "params"} and returns the id given to it.
    int buildJsonRequest(std::string& request, const std::string& method, const Json::Value& params);

    // buildJsonRequest with an empty array as params.
    int getRequestString(std::string& request, const std::string& method);

    // Throws Exceptions::ParseException when text is not a JSON document.
    Json::Value parseResponseString(const std::string& text);

    // The same parse without the exception: false (document unspecified) when
    // the size bytes at text are not a JSON document, or would make more
    // values than their length allows (see ValueCountScan).
    static bool tryParseResponse(const char* text, std::size_t size, Json::Value& document);
    // The same, with the text's scan made by the caller.
    static bool tryParseResponse(const char* text, std::size_t size, Json::Value& document,
                                 const ValueCountScan& scan);

private:
    std::atomic<int> m_nextRequestId;
    // Kept so that the registry exists as long as requests are written; the
    // request and response operations do not use it.
    [[maybe_unused]] MarshalJson& m_marshalJson;
};

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
