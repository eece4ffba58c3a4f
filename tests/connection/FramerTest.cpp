/*
 * Tests MessageFramer, which cuts a byte stream into messages ended by NUL bytes, and
 * DravoDeviceCommunicator::splitRawData. Table cases and random splits check that feed returns
 * only whole, non-empty messages without their NUL, in order, and keeps an unfinished tail
 * buffered. A size bound makes the framer drop an oversized message up to its NUL while counting
 * it. A buffer block kept between messages is counted in a process-wide keptBytes total that stays
 * within KEPT_BYTES_BUDGET and is released on reset, on an oversized message and on destruction.
 */
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/MessageFramer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <random>
#include <string>
#include <vector>

using Tavrenna::DravoDevice::DravoDeviceCommunicator;
using Tavrenna::DravoDevice::MessageFramer;

namespace {

QByteArray bytes(const std::string& s)
{
    // The explicit length keeps embedded NULs, which a plain const char* constructor would stop
    // at.
    return QByteArray(s.data(), int(s.size()));
}

std::vector<std::string> feedAll(MessageFramer& framer, const std::vector<std::string>& chunks)
{
    std::vector<std::string> out;
    for (const std::string& chunk : chunks)
        for (const QByteArray& m : framer.feed(bytes(chunk)))
            out.push_back(m.toStdString());
    return out;
}

using namespace std::string_literals;

struct FramingCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
    // Bytes of the unfinished message left in the framer after the last chunk.
    int bufferedAfter;
};

} // namespace

TEST(MessageFramer, ChunkSequencesGiveTheExpectedMessages)
{
    // Example: "A\0B\0C" yields A and B and leaves C buffered, so bufferedAfter is 1. In the
    // no-NUL case, "abc" and "def" add up to 6 buffered bytes.
    const std::vector<FramingCase> cases = {
        {"one whole message", {"A\0"s}, {"A"}, 0},
        {"message split in three", {"{\"a\"", ":1", "}\0"s}, {"{\"a\":1}"}, 0},
        {"A, then B NUL C, then NUL", {"A", "B\0C"s, "\0"s}, {"AB", "C"}, 0},
        {"two whole and half a third", {"A\0B\0C"s}, {"A", "B"}, 1},
        {"NULs only, empty buffer", {"\0\0\0"s}, {}, 0},
        {"NULs only end the buffered message", {"AB", "\0\0"s}, {"AB"}, 0},
        {"chunk starting with NUL ends the buffer", {"AB", "\0C\0"s}, {"AB", "C"}, 0},
        {"empty messages dropped", {"\0A\0\0B\0"s}, {"A", "B"}, 0},
        {"no NUL stays buffered", {"abc", "def"}, {}, 6},
        {"line feed before NUL kept", {"{}\n\0"s}, {"{}\n"}, 0},
        {"empty chunk changes nothing", {"A", "", "\0"s}, {"A"}, 0},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageFramer framer;
        EXPECT_EQ(feedAll(framer, c.chunks), c.messages);
        EXPECT_EQ(framer.bufferedBytes(), c.bufferedAfter);
    }
}

TEST(MessageFramer, EveryRandomSplitYieldsTheSameMessagesInOrder)
{
    // A fixed seed makes a failing round reproducible.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        // N messages of random printable text (no NUL), some long.
        const int n = 1 + int(random() % 12);
        std::vector<std::string> messages;
        std::string stream;
        for (int i = 0; i < n; ++i) {
            // Every fourth message, where i % 4 is 0, may be up to 3000 bytes long, and the others
            // up to 40. Bytes run from 1 to 255, so a message never contains a NUL.
            const int length = 1 + int(random() % (i % 4 == 0 ? 3000 : 40));
            std::string m;
            for (int k = 0; k < length; ++k)
                m.push_back(char(1 + random() % 255));
            messages.push_back(m);
            stream += m;
            stream.push_back('\0');
        }
        // Cut the stream at random places, some chunks empty, some single bytes.
        std::vector<std::string> chunks;
        size_t pos = 0;
        while (pos < stream.size()) {
            // random() % 64 can be 0, which gives empty chunks; min keeps the last chunk within
            // the stream.
            const size_t take = std::min(stream.size() - pos, size_t(random() % 64));
            chunks.push_back(stream.substr(pos, take));
            pos += take;
        }
        MessageFramer framer;
        ASSERT_EQ(feedAll(framer, chunks), messages) << "round " << round;
        // Every message ends in a NUL, so nothing may stay buffered.
        EXPECT_EQ(framer.bufferedBytes(), 0);
    }
}

TEST(MessageFramer, OversizedMessageIsDroppedUpToItsNulAndTheStreamGoesOn)
{
    // Trace with a bound of 16: the first 10 bytes are buffered, and the next 10 make 20, which is
    // over 16, so the framer switches to discarding and empties its buffer.
    MessageFramer framer(16);
    // Grows past the bound over several chunks.
    EXPECT_TRUE(framer.feed(bytes("0123456789")).isEmpty());
    EXPECT_TRUE(framer.feed(bytes("0123456789")).isEmpty());
    EXPECT_TRUE(framer.isDiscarding());
    EXPECT_EQ(framer.bufferedBytes(), 0);
    EXPECT_TRUE(framer.feed(bytes(std::string(1000, 'x'))).isEmpty());
    EXPECT_EQ(framer.bufferedBytes(), 0) << "nothing is kept while discarding";
    // The rest of the long message ends; the next one comes through whole.
    const auto after = framer.feed(bytes("tail\0next\0"s));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0], QByteArray("next"));
    EXPECT_EQ(framer.droppedMessages(), 1u);

    // A message longer than the bound inside one chunk.
    const auto within = framer.feed(bytes(std::string(40, 'y') + "\0ok\0"s));
    ASSERT_EQ(within.size(), 1);
    EXPECT_EQ(within[0], QByteArray("ok"));
    EXPECT_EQ(framer.droppedMessages(), 2u);

    // Exactly at the bound is fine.
    const auto exact = framer.feed(bytes(std::string(16, 'z') + "\0"s));
    ASSERT_EQ(exact.size(), 1);
    EXPECT_EQ(exact[0].size(), 16);
}

TEST(MessageFramer, ResetForgetsTheBufferedPart)
{
    MessageFramer framer;
    framer.feed(bytes("{\"half\":"));
    framer.reset();
    const auto messages = framer.feed(bytes("{}\0"s));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QByteArray("{}"));
}

// Feeds text and a NUL in reads of the size a connection reads; the messages
// that came out.
std::vector<std::string> feedInReads(MessageFramer& framer, std::string text)
{
    // The appended NUL makes the whole text exactly one message.
    text += '\0';
    std::vector<std::string> out;
    // A 1 MB message plus its NUL takes 65 feeds of at most 16384 bytes, so the buffer grows over
    // many calls.
    constexpr std::size_t READ_BYTES = 16384;
    for (std::size_t at = 0; at < text.size(); at += READ_BYTES)
        for (const QByteArray& m : framer.feed(text.data() + at, int(std::min(READ_BYTES, text.size() - at))))
            out.push_back(m.toStdString());
    return out;
}

TEST(MessageFramer, AKeptBlockCarriesLongerThenShorterMessagesWithoutStaleBytes)
{
    // keptBytes is shared by all framers, so this test checks only differences from the starting
    // value.
    const std::int64_t keptBefore = MessageFramer::keptBytes();
    {
        MessageFramer framer;
        const std::string first(1 << 20, 'a');
        EXPECT_EQ(feedInReads(framer, first), std::vector<std::string>{first});
        EXPECT_EQ(framer.bufferedBytes(), 0);
        // The block at least as large as the 1 MB message stays after delivery and is counted once
        // in keptBytes.
        const int block = framer.bufferCapacity();
        EXPECT_GE(block, 1 << 20) << "the block stays for the next message";
        EXPECT_EQ(MessageFramer::keptBytes(), keptBefore + block);

        // Shorter messages over the same block, across reads and within one.
        const std::string second = std::string(300000, 'b') + "end";
        // The shorter message is compared whole, so no 'a' bytes from the longer one may leak into
        // it, and the capacity check below shows the same block was reused.
        EXPECT_EQ(feedInReads(framer, second), std::vector<std::string>{second});
        EXPECT_EQ(feedAll(framer, {"x", "y\0z"s, "\0"s}), (std::vector<std::string>{"xy", "z"}));
        EXPECT_EQ(framer.bufferCapacity(), block);

        // A message past the bound and a reset each let the block go.
        MessageFramer bounded(1 << 20);
        // A 512 KB message keeps a second block, which raises the total above the first framer's
        // block.
        feedInReads(bounded, std::string(1 << 19, 'c'));
        EXPECT_GT(MessageFramer::keptBytes(), keptBefore + block);
        // 1 MB plus one byte exceeds the bound: the message is dropped and the block is released.
        EXPECT_TRUE(feedInReads(bounded, std::string((1 << 20) + 1, 'd')).empty());
        EXPECT_EQ(bounded.bufferCapacity(), 0);
        EXPECT_EQ(feedInReads(bounded, "after"), std::vector<std::string>{"after"});
        framer.reset();
        EXPECT_EQ(framer.bufferCapacity(), 0);
        // With both blocks released, the total is back to its starting value.
        EXPECT_EQ(MessageFramer::keptBytes(), keptBefore);
    }
    EXPECT_EQ(MessageFramer::keptBytes(), keptBefore);
}

TEST(MessageFramer, AllFramersTogetherKeepNoMoreThanTheBudget)
{
    const std::int64_t keptBefore = MessageFramer::keptBytes();
    {
        // Twice as many 1 MB messages as the budget holds.
        std::vector<std::unique_ptr<MessageFramer>> framers;
        const std::string text(1 << 20, 'h');
        int keeping = 0;
        // KEPT_BYTES_BUDGET >> 20 is the budget in MB, and twice that many framers each frame a 1
        // MB message.
        for (int i = 0; i < 2 * int(MessageFramer::KEPT_BYTES_BUDGET >> 20); ++i) {
            framers.push_back(std::make_unique<MessageFramer>());
            EXPECT_EQ(feedInReads(*framers.back(), text), std::vector<std::string>{text});
            keeping += framers.back()->bufferCapacity() > 0 ? 1 : 0;
            EXPECT_LE(MessageFramer::keptBytes(), MessageFramer::KEPT_BYTES_BUDGET);
        }
        EXPECT_GT(keeping, 0);
        // Some framers keep a block and others do not, so the budget refuses blocks once it is
        // full rather than failing the message.
        EXPECT_LT(keeping, int(framers.size()));
        // A framer without a kept block still frames long messages.
        EXPECT_EQ(feedInReads(*framers.back(), text + "!"), std::vector<std::string>{text + "!"});
    }
    // Destroying the framers returns every kept byte.
    EXPECT_EQ(MessageFramer::keptBytes(), keptBefore);
}

TEST(SplitRawData, PiecesKeepTheirNulAndTheTailStaysOpen)
{
    DravoDeviceCommunicator communicator;
    struct Case {
        std::string data;
        std::vector<std::string> pieces;
    };
    // Unlike feed, each piece keeps its NUL, and a tail after a NUL is returned without one.
    // Leading or repeated NULs give no empty pieces, and data with no NUL at all gives no piece.
    const std::vector<Case> cases = {
        {"", {}},
        {"abc", {}},
        {"A\0"s, {"A\0"s}},
        {"A\0B"s, {"A\0"s, "B"}},
        {"\0\0A\0\0B\0"s, {"A\0"s, "B\0"s}},
        {"\0"s, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const QByteArray& piece : communicator.splitRawData(bytes(c.data)))
            got.push_back(piece.toStdString());
        EXPECT_EQ(got, c.pieces);
    }
}
