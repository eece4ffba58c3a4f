/*
 * Masks the params of login and password-change requests before a request text is shown. A cheap
 * substring test lets most requests through untouched. The rest are parsed as JSON, their method
 * is checked, and params is overwritten and written out again with the frame's tail put back.
 */
#include "platform/device/CredentialMask.h"

#include <json/json.h>

#include <memory>

namespace Tavrenna::Ostrabel::Device {

namespace {

const char* const kMaskedParams = "********";

bool carriesCredentials(const std::string& method)
{
    return method == "session:connect" || method == "session:changePassword";
}

} // namespace

std::string maskCredentials(const std::string& request)
{
    // A request naming neither method anywhere comes back as it is, with no parsing.
    if (request.find("session:connect") == std::string::npos
        && request.find("session:changePassword") == std::string::npos) {
        return request;
    }
    // A request frame is the JSON text followed by a line feed and a NUL.
    std::string::size_type end = request.find('\0');
    if (end == std::string::npos) {
        end = request.size();
    }
    // Trailing line feeds, carriage returns and blanks are cut off the JSON part; for "{...}\n\0",
    // end stops just after the brace.
    while (end > 0 && (request[end - 1] == '\n' || request[end - 1] == '\r' || request[end - 1] == ' ')) {
        --end;
    }
    const std::string json = request.substr(0, end);

    Json::CharReaderBuilder readerBuilder;
    std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
    Json::Value value;
    std::string errors;
    if (reader->parse(json.data(), json.data() + json.size(), &value, &errors) && value.isObject()) {
        const Json::Value method = value.get("method", Json::Value());
        // The substring may sit inside another method's parameters, so only the parsed method
        // decides.
        if (!method.isString() || !carriesCredentials(method.asString())) {
            return request;
        }
        if (value.isMember("params")) {
            value["params"] = kMaskedParams;
        }
        Json::StreamWriterBuilder writerBuilder;
        writerBuilder["indentation"] = "";
        // Writes compact JSON and appends request.substr(end), the trimmed tail such as the line
        // feed and NUL, so the frame keeps its shape.
        return Json::writeString(writerBuilder, value) + request.substr(end);
    }
    // Unreadable, yet it names a credentials method: keep nothing of it.
    return "(request withheld: it may carry credentials)";
}

} // namespace Tavrenna::Ostrabel::Device
