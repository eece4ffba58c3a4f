#include "dravo/connection/MessageFramer.h"

#include "platform/qslog/QsLog.h"

#include <cstring>

namespace Tavrenna::DravoDevice {

MessageFramer::MessageFramer(int maxMessageBytes, const char* streamName)
    : m_max(maxMessageBytes > 0 ? maxMessageBytes : 1)
    , m_streamName(streamName)
{
}

QList<QByteArray> MessageFramer::feed(const QByteArray& chunk)
{
    return feed(chunk.constData(), chunk.size());
}

void MessageFramer::overflow()
{
    QLOG_ERROR().noquote() << QString("%1: incoming message longer than %2 bytes; "
                                      "dropping it up to its end")
                                  .arg(QLatin1String(m_streamName))
                                  .arg(m_max);
    m_buffer.clear();
    m_buffer.squeeze();
    m_discarding = true;
    ++m_dropped;
}

QList<QByteArray> MessageFramer::feed(const char* data, int size)
{
    QList<QByteArray> messages;
    feed(data, size, [&messages](const char* text, int length) { messages.append(QByteArray(text, length)); });
    return messages;
}

void MessageFramer::reset()
{
    m_buffer.clear();
    m_buffer.squeeze();
    m_discarding = false;
}

} // namespace Tavrenna::DravoDevice
