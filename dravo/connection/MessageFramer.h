#pragma once

// Cuts the device's byte stream into messages: every NUL byte ends one
// message. Bytes after the last NUL wait in a buffer for the rest of their
// message. The buffer is bounded: a message that grows past the bound is
// dropped, with everything up to its NUL, and an error is logged.

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace Tavrenna::DravoDevice {

class MessageFramer {
public:
    static constexpr int DEFAULT_MAX_MESSAGE_BYTES = 16 * 1024 * 1024;

    // streamName opens the error line of a dropped message.
    explicit MessageFramer(int maxMessageBytes = DEFAULT_MAX_MESSAGE_BYTES,
                           const char* streamName = "DravoDeviceCommunicator");

    // The messages that this chunk completes, in stream order, without their
    // NUL. Empty messages (a NUL right after another or at the start) are
    // left out.
    QList<QByteArray> feed(const QByteArray& chunk);
    QList<QByteArray> feed(const char* data, int size);

    // Forgets the buffered bytes (a new connection starts a new stream).
    void reset();

    int bufferedBytes() const { return m_buffer.size(); }
    bool isDiscarding() const { return m_discarding; }
    std::uint64_t droppedMessages() const { return m_dropped; }
    int maxMessageBytes() const { return m_max; }

private:
    void overflow();

    int m_max;
    const char* m_streamName;
    QByteArray m_buffer;
    bool m_discarding = false;
    std::uint64_t m_dropped = 0;
};

} // namespace Tavrenna::DravoDevice
