#pragma once

// A device constant whose value this library does not know: the application
// sets it, or an environment variable provides it. While neither gives a
// valid value the setting is unset, and the commands that need it fail
// without sending anything. Thread safe.

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Tavrenna::DravoDevice {

template <typename T>
class ConfiguredSetting {
public:
    // The value a text stands for, or none when it is not a valid value.
    using Parse = std::optional<T> (*)(const std::string& text);

    ConfiguredSetting(const char* environmentVariable, Parse parse)
        : m_environmentVariable(environmentVariable), m_parse(parse)
    {
    }

    void set(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }

    // Forgets a value given with set; the environment is consulted again.
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.reset();
    }

    // The value given with set, else that of the environment when it is
    // valid, else none.
    std::optional<T> get() const
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_value)
                return m_value;
        }
        return m_parse(qgetenv(m_environmentVariable).toStdString());
    }

private:
    const char* const m_environmentVariable;
    const Parse m_parse;
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
};

} // namespace Tavrenna::DravoDevice
