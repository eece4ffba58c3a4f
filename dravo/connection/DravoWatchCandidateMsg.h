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

    // The message itself, read in place: every watch the message is offered
    // to reads this one value, none gets a copy of it.
    const Json::Value& getMsg() const { return m_msg; }
    // "method" as text; empty when the message is no object or has none.
    // A number, array or object there throws the JSON reader's type error.
    std::string getMethod() const;
    // params "code" as text; empty when absent. Same type rules as getMethod.
    std::string getCode() const;
    // getMethod() == method and getCode() == code, compared where the text
    // lies in the message instead of on a copy of it. Same type rules.
    bool methodIs(const std::string& method) const;
    bool codeIs(const std::string& code) const;
    // "params" of the message, or nullptr when the message is no object or
    // has none.
    const Json::Value* params() const { return m_params; }

private:
    // Looks "params" and its "code" up once: every watch the message is
    // offered to asks for them.
    void index();

    Json::Value m_msg;
    const Json::Value* m_params = nullptr; // inside m_msg
    const Json::Value* m_code = nullptr;   // params "code", inside m_msg
};

} // namespace Tavrenna::DravoDevice
