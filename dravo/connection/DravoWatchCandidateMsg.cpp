/*
 * Wraps one incoming JSON message for matching against watches. It caches pointers to the
 * message's params object and to that object's code member, so repeated method and code checks
 * skip repeated lookups. Those pointers point into this object's own m_msg, so every constructor
 * and assignment re-runs index() after setting m_msg.
 */
#include "dravo/connection/DravoWatchCandidateMsg.h"

#include "protocol/JsonRead.h"

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;

namespace {

// JsonRead::asString(value) == text, without building the string when the
// value is text already (the common case, and the one that can be long).
bool textEquals(const Json::Value& value, const std::string& text)
{
    // Values that are not text go through asString, so its conversion and type errors apply; only
    // text is compared in place.
    if (value.type() != Json::stringValue)
        return JsonRead::asString(value) == text;
    const char* begin = nullptr;
    const char* end = nullptr;
    // A string value without stored characters matches only empty text.
    if (!value.getString(&begin, &end))
        return text.empty();
    return text.compare(0, std::string::npos, begin, std::size_t(end - begin)) == 0;
}

} // namespace

// m_msg stays null, so params() and the code pointer stay null and getCode() is empty.
DravoWatchCandidateMsg::DravoWatchCandidateMsg() = default;
DravoWatchCandidateMsg::DravoWatchCandidateMsg(const Json::Value& msg) : m_msg(msg)
{
    index();
}

DravoWatchCandidateMsg::DravoWatchCandidateMsg(Json::Value&& msg) : m_msg(std::move(msg))
{
    index();
}

DravoWatchCandidateMsg::DravoWatchCandidateMsg(const DravoWatchCandidateMsg& other) : m_msg(other.m_msg)
{
    index();
}

// The message is copied, not moved: the source keeps its value.
DravoWatchCandidateMsg::DravoWatchCandidateMsg(DravoWatchCandidateMsg&& other) : m_msg(other.m_msg)
{
    index();
}

DravoWatchCandidateMsg& DravoWatchCandidateMsg::operator=(const DravoWatchCandidateMsg& other)
{
    if (this != &other) {
        m_msg = other.m_msg;
        index();
    }
    return *this;
}

DravoWatchCandidateMsg& DravoWatchCandidateMsg::operator=(DravoWatchCandidateMsg&& other)
{
    if (this != &other) {
        m_msg = other.m_msg;
        index();
    }
    return *this;
}

void DravoWatchCandidateMsg::index()
{
    m_params = JsonRead::find(m_msg, "params");
    // code is looked up only when params exists; a message without params has no code.
    m_code = m_params ? JsonRead::find(*m_params, "code") : nullptr;
}

DravoWatchCandidateMsg::~DravoWatchCandidateMsg() = default;

std::string DravoWatchCandidateMsg::getMethod() const
{
    if (!JsonRead::isMember(m_msg, "method"))
        return {};
    return JsonRead::asString(JsonRead::member(m_msg, "method"));
}

std::string DravoWatchCandidateMsg::getCode() const
{
    return m_code ? JsonRead::asString(*m_code) : std::string();
}

bool DravoWatchCandidateMsg::methodIs(const std::string& method) const
{
    const Json::Value* value = JsonRead::find(m_msg, "method");
    // An absent method matches only the empty text, since getMethod() returns empty in that case.
    return value ? textEquals(*value, method) : method.empty();
}

bool DravoWatchCandidateMsg::codeIs(const std::string& code) const
{
    return m_code ? textEquals(*m_code, code) : code.empty();
}

} // namespace Tavrenna::DravoDevice
