#pragma once

// What the transfer tests share: waits that keep the GUI thread's events
// moving, a record of signals delivered to the GUI thread, and test files.

#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/TestFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{';
    for (int i = 0; i < texts.size(); ++i)
        *os << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
    *os << '}';
}

namespace TransferTesting {

using CommandEndToEnd::waitUntil;

// Signals of any thread, recorded in the order the GUI thread receives them
// (connect with this object as context: delivery is queued, as for the
// application's own receivers).
class EventLog : public QObject {
public:
    void add(const QString& event) { m_events.append(event); }
    const QStringList& events() const { return m_events; }
    int count(const QString& event) const { return m_events.count(event); }
    int countStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : m_events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool waitFor(const QString& event, int timeoutMs = 10000)
    {
        return waitUntil([&] { return m_events.contains(event); }, timeoutMs);
    }
    void clear() { m_events.clear(); }

private:
    QStringList m_events;
};

} // namespace TransferTesting
