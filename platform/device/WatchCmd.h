#pragma once

// Watches: commands that stay registered with a device connection and receive
// the values of the notifications they match.

#include "platform/device/Cmd.h"

#include <functional>
#include <string>
#include <utility>

namespace Tavrenna::Ostrabel::Device {

// A notification offered to the registered watches.
class IWatchCandidateMsg {
public:
    virtual ~IWatchCandidateMsg();
};

class AbstractWatchCmd : public Cmd {
public:
    ~AbstractWatchCmd() override;

    // Empties the listener; the watch then counts as finished.
    virtual void clearListener() = 0;
    // True when no listener is set.
    virtual bool isFinished() const = 0;
    // Whether the device is to send the current value at once.
    virtual bool getSendNow() const = 0;
    // The matcher's answer for the message; false when no matcher is set.
    virtual bool matches(const IWatchCandidateMsg& msg) const = 0;
    // With listener and converter set: hands the converted value to the
    // listener and returns true; otherwise false.
    virtual bool convertAndNotify(const IWatchCandidateMsg& msg) const = 0;
    // A copy of the key by which notifications are converted for this watch.
    virtual std::string getKey() const = 0;

    bool sendNow() const { return getSendNow(); }
};

template <typename T>
class WatchCmd : public AbstractWatchCmd {
public:
    using ValueType = T;
    using Listener = std::function<void(T)>;
    using Converter = std::function<T(const IWatchCandidateMsg&)>;
    using Matcher = std::function<bool(const IWatchCandidateMsg&)>;

    // The converter stays empty: notifications are converted by the
    // connection's conversion handlers, chosen by the key.
    WatchCmd(std::string key = std::string(), bool sendNow = false, Listener listener = Listener(),
             Matcher matcher = Matcher())
        : m_key(std::move(key))
        , m_sendNow(sendNow)
        , m_listener(std::move(listener))
        , m_converter()
        , m_matcher(std::move(matcher))
    {
    }

    void clearListener() override { m_listener = nullptr; }
    bool isFinished() const override { return !m_listener; }
    bool getSendNow() const override { return m_sendNow; }
    bool matches(const IWatchCandidateMsg& msg) const override { return m_matcher ? m_matcher(msg) : false; }
    bool convertAndNotify(const IWatchCandidateMsg& msg) const override
    {
        if (!m_listener || !m_converter) {
            return false;
        }
        m_listener(m_converter(msg));
        return true;
    }
    std::string getKey() const override { return m_key; }

    // Hands a copy of the value to the listener, if one is set.
    virtual void notify(const T& value) const
    {
        if (m_listener) {
            m_listener(value);
        }
    }
    virtual Listener getListener() const { return m_listener; }
    // Hands the value itself on: a value made for this watch alone (a long
    // text, a list) reaches the listener without a copy of its own. A class
    // that overrides one of the two notify overloads overrides both. Declared
    // after getListener, so that the slots above keep their places.
    virtual void notify(T&& value) const
    {
        if (m_listener) {
            m_listener(std::move(value));
        }
    }

protected:
    std::string m_key;
    bool m_sendNow;
    Listener m_listener;
    Converter m_converter;
    Matcher m_matcher;
};

} // namespace Tavrenna::Ostrabel::Device
