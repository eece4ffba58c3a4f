/*
 * Accounts, in one process-wide atomic counter, for the blocks that framers keep between messages,
 * with m_keptBytes as each framer's share of it. emptyAfterMessage charges only growth past that
 * share. releaseBlock frees the block and returns the whole share. The header's feed loop calls
 * makeRoomFor before each append, and overflow when a message would pass m_max.
 */
#include "dravo/connection/MessageFramer.h"

#include "platform/qslog/QsLog.h"

#include <algorithm>
#include <cstring>

namespace Tavrenna::DravoDevice {

namespace {

std::atomic<std::int64_t> g_keptBytes{0};

// Takes bytes more of the budget, if that many are left.
bool claimKeptBytes(std::int64_t bytes)
{
    // On a failed exchange kept is reloaded, so the bound is checked again against the current
    // total; e.g. 3.5 MiB kept plus a 1 MiB claim against the 4 MiB budget is refused.
    std::int64_t kept = g_keptBytes.load();
    do {
        if (kept + bytes > MessageFramer::KEPT_BYTES_BUDGET)
            return false;
    } while (!g_keptBytes.compare_exchange_weak(kept, kept + bytes));
    return true;
}

} // namespace

MessageFramer::MessageFramer(int maxMessageBytes, const char* streamName)
    : m_max(maxMessageBytes > 0 ? maxMessageBytes : 1)
    , m_streamName(streamName)
{
}

MessageFramer::~MessageFramer()
{
    releaseBlock();
}

std::int64_t MessageFramer::keptBytes()
{
    return g_keptBytes.load();
}

void MessageFramer::emptyAfterMessage()
{
    const std::int64_t capacity = m_buffer.capacity();
    // Only growth past the share already claimed is charged: a block kept at 1 MiB that is now 2
    // MiB claims 1 MiB more.
    if (capacity > m_keptBytes && !claimKeptBytes(capacity - m_keptBytes)) {
        releaseBlock();
        return;
    }
    m_keptBytes = capacity;
    // A block marked as reserved stays when the array is emptied.
    m_buffer.reserve(m_buffer.capacity());
    m_buffer.resize(0);
}

void MessageFramer::releaseBlock()
{
    m_buffer.clear();
    m_buffer.squeeze();
    g_keptBytes -= m_keptBytes;
    m_keptBytes = 0;
}

void MessageFramer::makeRoomFor(int bytes)
{
    const std::int64_t needed = std::int64_t(m_buffer.size()) + bytes;
    if (needed <= m_buffer.capacity())
        return;
    // Never more than the longest message needs.
    const std::int64_t doubled = 2 * std::int64_t(m_buffer.capacity());
    // Example: 100 bytes held in 128 and 50 more give needed 150 and doubled 256, so 256; with 12
    // MiB held and 13 MiB needed, doubling would give 24 MiB, which the 16 MiB bound cuts to 16
    // MiB.
    const std::int64_t capacity = std::min<std::int64_t>(std::max(needed, doubled), m_max);
    QByteArray grown;
    grown.reserve(int(capacity));
    grown.append(m_buffer);
    m_buffer.swap(grown);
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
    releaseBlock();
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
    releaseBlock();
    m_discarding = false;
}

} // namespace Tavrenna::DravoDevice
