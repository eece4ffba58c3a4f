#pragma once

// Cuts the device's byte stream into messages: every NUL byte ends one
// message. Bytes after the last NUL wait in a buffer for the rest of their
// message. The buffer is bounded: a message that grows past the bound is
// dropped, with everything up to its NUL, and an error is logged.
//
// The buffer grows by doubling into a fresh block, never by reallocating
// its block: the allocator copies a reallocated block while it holds the
// lock of its heap, which other threads share, and a long message's copy
// into fresh pages would keep them waiting for as long.
//
// Once a message that spanned reads has been handed out, its buffer's block
// is kept for the next one, as long as all framers together keep no more
// than KEPT_BYTES_BUDGET. Every page of a fresh large block faults in when it
// is first written, which costs far more than the copy into it: a connection
// that streams long messages writes each into memory that is already mapped.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace Tavrenna::DravoDevice {

class MessageFramer {
public:
    static constexpr int DEFAULT_MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
    // What the buffers that all framers keep between messages may hold.
    static constexpr std::int64_t KEPT_BYTES_BUDGET = 4 * 1024 * 1024;

    // streamName opens the error line of a dropped message.
    explicit MessageFramer(int maxMessageBytes = DEFAULT_MAX_MESSAGE_BYTES,
                           const char* streamName = "DravoDeviceCommunicator");
    ~MessageFramer();
    MessageFramer(const MessageFramer&) = delete;
    MessageFramer& operator=(const MessageFramer&) = delete;

    // The messages that this chunk completes, in stream order, without their
    // NUL. Empty messages (a NUL right after another or at the start) are
    // left out.
    QList<QByteArray> feed(const QByteArray& chunk);
    QList<QByteArray> feed(const char* data, int size);

    // The same messages handed one by one to onMessage(text, length) as they
    // are found, without a copy of their own where the chunk holds them whole.
    // The text is valid during the call only.
    template <typename OnMessage>
    void feed(const char* data, int size, OnMessage&& onMessage);

    // Forgets the buffered bytes (a new connection starts a new stream).
    void reset();

    int bufferedBytes() const { return m_buffer.size(); }
    // The block held for buffered bytes, kept between messages or not.
    int bufferCapacity() const { return m_buffer.capacity(); }
    bool isDiscarding() const { return m_discarding; }
    std::uint64_t droppedMessages() const { return m_dropped; }
    int maxMessageBytes() const { return m_max; }

    // The bytes that all framers keep between messages now.
    static std::int64_t keptBytes();

private:
    // Empties the buffer once its message has been handed out, even when the
    // handler threw: keeps its block if the budget allows, else frees it.
    struct HandedOut {
        MessageFramer& framer;
        ~HandedOut() { framer.emptyAfterMessage(); }
    };

    void overflow();
    // Makes room for bytes more in the buffer.
    void makeRoomFor(int bytes);
    void emptyAfterMessage();
    void releaseBlock();

    int m_max;
    const char* m_streamName;
    QByteArray m_buffer;
    // The part of the budget this framer's kept block takes.
    std::int64_t m_keptBytes = 0;
    bool m_discarding = false;
    std::uint64_t m_dropped = 0;
};

template <typename OnMessage>
void MessageFramer::feed(const char* data, int size, OnMessage&& onMessage)
{
    int pos = 0;
    while (pos < size) {
        const void* hit = std::memchr(data + pos, '\0', size_t(size - pos));
        if (!hit) {
            const int tail = size - pos;
            if (!m_discarding) {
                if (m_buffer.size() + qint64(tail) > m_max) {
                    overflow();
                } else {
                    makeRoomFor(tail);
                    m_buffer.append(data + pos, tail);
                }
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
                onMessage(data + pos, length);
        } else {
            makeRoomFor(length);
            m_buffer.append(data + pos, length);
            const HandedOut emptied{*this};
            onMessage(m_buffer.constData(), m_buffer.size());
        }
        pos = nul + 1;
    }
}

} // namespace Tavrenna::DravoDevice
