#pragma once

// An incoming notification as it is offered to the registered watches.

#include "platform/device/WatchCmd.h"

#include <json/value.h>

#include <string>

namespace Tavrenna::DravoDevice {

class DravoWatchCandidateMsg : public Ostrabel::Device::IWatchCandidateMsg {
public:
    DravoWatchCandidateMsg();
    explicit DravoWatchCandidateMsg(const Json::Value& msg);
    // Takes the message over instead of copying it.
    explicit DravoWatchCandidateMsg(Json::Value&& msg);
    DravoWatchCandidateMsg(const DravoWatchCandidateMsg& other);
    DravoWatchCandidateMsg(DravoWatchCandidateMsg&& other);
    DravoWatchCandidateMsg& operator=(const DravoWatchCandidateMsg& other);
    DravoWatchCandidateMsg& operator=(DravoWatchCandidateMsg&& other);
    ~DravoWatchCandidateMsg() override;

    // A copy of the whole message.
    Json::Value getMsg() const;
    // The message itself, for reads that need no copy of it.
    const Json::Value& message() const { return m_msg; }
    // "method" as text; empty when the message is no object or has none.
    // A number, array or object there throws the JSON reader's type error.
    std::string getMethod() const;
    // params "code" as text; empty when absent. Same type rules as getMethod.
    std::string getCode() const;
    // "params" of the message, or nullptr when the message is no object or
    // has none.
    const Json::Value* params() const { return m_params; }

private:
    // Looks "params" and a text "code" up once: every watch the message is
    // offered to asks for them.
    void index();

    Json::Value m_msg;
    const Json::Value* m_params = nullptr; // inside m_msg
    std::string m_code;
    bool m_codeRead = false; // m_code holds getCode()'s answer
};

} // namespace Tavrenna::DravoDevice
