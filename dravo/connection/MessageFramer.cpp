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
    int pos = 0;
    while (pos < size) {
        const void* hit = std::memchr(data + pos, '\0', size_t(size - pos));
        if (!hit) {
            const int tail = size - pos;
            if (!m_discarding) {
                if (m_buffer.size() + qint64(tail) > m_max)
                    overflow();
                else
                    m_buffer.append(data + pos, tail);
            }
            break;
        }
        const int nul = int(static_cast<const char*>(hit) - data);
        const int length = nul - pos;
        if (m_discarding) {
            // The end of a message that was too long.
            m_discarding = false;
        } else if (m_buffer.size() + qint64(length) > m_max) {
            overflow();
            m_discarding = false;
        } else if (m_buffer.isEmpty()) {
            if (length > 0)
                messages.append(QByteArray(data + pos, length));
        } else {
            m_buffer.append(data + pos, length);
            messages.append(m_buffer);
            m_buffer.clear();
        }
        pos = nul + 1;
    }
    return messages;
}

void MessageFramer::reset()
{
    m_buffer.clear();
    m_buffer.squeeze();
    m_discarding = false;
}

} // namespace Tavrenna::DravoDevice
