#include "dravo/connection/DravoWatchCandidateMsg.h"

#include "protocol/JsonRead.h"

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;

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
    const Json::Value* code = m_params ? JsonRead::find(*m_params, "code") : nullptr;
    // Absent, or text: the answer is known. Anything else is left to
    // getCode(), which raises the reader's type error for it.
    m_codeRead = !code || code->type() == Json::stringValue;
    m_code = code && m_codeRead ? JsonRead::asString(*code) : std::string();
}

DravoWatchCandidateMsg::~DravoWatchCandidateMsg() = default;

Json::Value DravoWatchCandidateMsg::getMsg() const
{
    return m_msg;
}

std::string DravoWatchCandidateMsg::getMethod() const
{
    if (!JsonRead::isMember(m_msg, "method"))
        return {};
    return JsonRead::asString(JsonRead::member(m_msg, "method"));
}

std::string DravoWatchCandidateMsg::getCode() const
{
    if (m_codeRead)
        return m_code;
    const Json::Value& params = JsonRead::member(m_msg, "params");
    if (!JsonRead::isMember(params, "code"))
        return {};
    return JsonRead::asString(JsonRead::member(params, "code"));
}

} // namespace Tavrenna::DravoDevice
