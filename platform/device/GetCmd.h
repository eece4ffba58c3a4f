#pragma once

// Commands that read a value from the device: the result and whether it has
// been stored yet. GetWithParameterCmd also carries the parameter its handler
// sends.

#include "platform/device/Cmd.h"
#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"

#include <utility>

namespace Tavrenna::Ostrabel::Device {

template <typename T>
class GetCmd : public Cmd {
public:
    using ResultType = T;

    GetCmd() : m_result(), m_resultSet(false) {}

    // The stored result; throws CmdResultNotAvailableException, made from the
    // type name of the template instance ("class
    // Tavrenna::Ostrabel::Device::GetCmd<int>"), while none is stored.
    const T& getResult() const
    {
        if (!m_resultSet) {
            throw Exceptions::CmdResultNotAvailableException(typeName<GetCmd<T>>());
        }
        return m_result;
    }

    void setResult(const T& value)
    {
        if (&value != &m_result) {
            m_result = value;
        }
        m_resultSet = true;
    }

    void setResult(T&& value)
    {
        if (&value != &m_result) {
            m_result = std::move(value);
        }
        m_resultSet = true;
    }

    bool isResultSet() const { return m_resultSet; }

protected:
    T m_result;
    bool m_resultSet;
};

// A Get whose request carries a parameter: members in order the result, the
// result flag (both from GetCmd<T>) and the parameter.
template <typename T, typename P>
class GetWithParameterCmd : public GetCmd<T> {
public:
    using ParameterType = P;

    GetWithParameterCmd() : m_parameter() {}
    explicit GetWithParameterCmd(P parameter) : m_parameter(std::move(parameter)) {}

    const P& getParameter() const { return m_parameter; }

protected:
    P m_parameter;
};

} // namespace Tavrenna::Ostrabel::Device
