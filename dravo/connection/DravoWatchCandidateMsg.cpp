#include "dravo/connection/DravoWatchCandidateMsg.h"

#include "protocol/JsonRead.h"

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;

DravoWatchCandidateMsg::DravoWatchCandidateMsg() = default;
DravoWatchCandidateMsg::DravoWatchCandidateMsg(const Json::Value& msg) : m_msg(msg) {}
DravoWatchCandidateMsg::DravoWatchCandidateMsg(Json::Value&& msg) : m_msg(std::move(msg)) {}
DravoWatchCandidateMsg::DravoWatchCandidateMsg(const DravoWatchCandidateMsg& other) : m_msg(other.m_msg) {}
// The message is copied, not moved: the source keeps its value.
DravoWatchCandidateMsg::DravoWatchCandidateMsg(DravoWatchCandidateMsg&& other) : m_msg(other.m_msg) {}

DravoWatchCandidateMsg& DravoWatchCandidateMsg::operator=(const DravoWatchCandidateMsg& other)
{
    if (this != &other)
        m_msg = other.m_msg;
    return *this;
}

DravoWatchCandidateMsg& DravoWatchCandidateMsg::operator=(DravoWatchCandidateMsg&& other)
{
    if (this != &other)
        m_msg = other.m_msg;
    return *this;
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
    const Json::Value& params = JsonRead::member(m_msg, "params");
    if (!JsonRead::isMember(params, "code"))
        return {};
    return JsonRead::asString(JsonRead::member(params, "code"));
}

} // namespace Tavrenna::DravoDevice
