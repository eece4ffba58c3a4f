// The bounds on what a projector sends: texts cut on a character boundary,
// lists cut to their first entries, one log line per projector and kind.

#include "ProjectorTestSupport.h"

#include "app/wrapper/ProjectorInput.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string bytes(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const int BOUND = ProjectorInput::MAX_TEXT_LENGTH;

TEST(ProjectorInput, TextsAreCutToTheBoundOnACharacterBoundary)
{
    const QString euro = QString::fromUtf8("€");            // three bytes, one code unit
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, a surrogate pair
    struct Case {
        const char* name;
        std::string sent;
        QString kept;
        bool cut;
    } cases[] = {
        {"short text", "Projektør Ω-東京", QString::fromUtf8("Projektør Ω-東京"), false},
        {"exactly the bound", std::string(BOUND, 'n'), QString(BOUND, 'n'), false},
        {"one past the bound", std::string(BOUND + 1, 'n'), QString(BOUND, 'n'), true},
        {"1 MB name", std::string(1 << 20, 'n'), QString(BOUND, 'n'), true},
        {"three-byte characters", bytes("€", 2 * BOUND), euro.repeated(BOUND), true},
        {"surrogate pairs", bytes("\xF0\x9F\x98\x80", BOUND), smile.repeated(BOUND / 2), true},
        // The pair that would straddle the bound goes whole.
        {"surrogate pair at the bound", "a" + bytes("\xF0\x9F\x98\x80", BOUND),
         "a" + smile.repeated(BOUND / 2 - 1), true},
        {"three-byte characters at exactly the bound", bytes("€", BOUND), euro.repeated(BOUND), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = !c.cut;
        const QString kept = ProjectorInput::boundedText(c.sent, &cut);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(kept.size(), BOUND);
        EXPECT_FALSE(kept.endsWith(QChar(QChar::ReplacementCharacter)));
        // The same text already decoded, and kept as UTF-8.
        EXPECT_EQ(ProjectorInput::boundedText(QString::fromStdString(c.sent)), c.kept);
        EXPECT_EQ(QString::fromStdString(ProjectorInput::boundedUtf8(c.sent)), c.kept);
    }
}

// What a projector says when something fails keeps its beginning up to the
// message bound, then says that it was cut and how long the whole was; only
// the part kept is decoded.
TEST(ProjectorInput, MessagesAreCutToTheirBoundAndSaySo)
{
    const int bound = ProjectorInput::MAX_MESSAGE_LENGTH;
    const QString euro = QString::fromUtf8("€");
    struct Case {
        const char* name;
        std::string sent;
        QString kept; // the whole of it when not cut
        const char* note;
    } cases[] = {
        {"short refusal", "Not Powered On", QStringLiteral("Not Powered On"), nullptr},
        {"exactly the bound", std::string(bound, 'm'), QString(bound, 'm'), nullptr},
        {"one past the bound", std::string(bound + 1, 'm'), QString(bound, 'm'), "513 bytes"},
        {"4 MB refusal", "Not Powered On" + std::string(4 << 20, 'x'),
         "Not Powered On" + QString(bound - 14, 'x'), "4194318 bytes"},
        {"three-byte characters", bytes("€", bound + 1), euro.repeated(bound), "1539 bytes"},
        {"several lines", "Request: {}\nResponse: " + std::string(1000, 'r'),
         QString::fromUtf8("Request: {}\u240AResponse: ") + QString(bound - 22, 'r'), "1022 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = c.note ? c.kept + QStringLiteral("\u2026 [cut: %1 in all]").arg(QLatin1String(c.note))
                                        : c.kept;
        EXPECT_EQ(ProjectorInput::boundedMessage(c.sent), expected);
        EXPECT_EQ(ProjectorInput::messageOf(std::runtime_error(c.sent)), expected);
        // Already decoded, the length is told in characters.
        const QString decoded = QString::fromStdString(c.sent);
        EXPECT_EQ(ProjectorInput::boundedMessage(decoded),
                  c.note ? c.kept + QStringLiteral("\u2026 [cut: %1 characters in all]").arg(decoded.size()) : c.kept);
    }
}

// Whatever bytes a projector sends, every bounded value is printable: a
// control or bidirectional character is replaced one for one (the C0
// controls and DEL by their pictures, the others by U+FFFD), bytes that are
// not UTF-8 decode to U+FFFD, and ordinary text in any script, tab
// included, is kept as it came. A line's white space is made one blank
// before anything is replaced.
TEST(ProjectorInput, ValuesArePrintableWhateverBytesCame)
{
    const QChar fffd(QChar::ReplacementCharacter);
    const auto u = [](const char* utf8) { return QString::fromUtf8(utf8); };
    struct Case {
        const char* name;
        std::string sent;
        QString kept;
        QString line; // as one line; empty: the same as kept
    } cases[] = {
        {"NUL and colour escape", std::string("a\0b\x1b[31mc", 9), u("a\u2400b\u241B[31mc"), {}},
        {"line breaks", "a\r\nb\n", u("a\u240D\u240Ab\u240A"), QStringLiteral("a b")},
        {"tab", "a\tb", QStringLiteral("a\tb"), QStringLiteral("a b")},
        {"DEL", "a\x7f", u("a\u2421"), {}},
        {"C1 controls", "a\u0085b\u009B1m", "a" + QString(fffd) + "b" + fffd + "1m", QStringLiteral("a b") + fffd + "1m"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a" + QString(fffd) + "b" + fffd + "c",
         QStringLiteral("a b c")},
        {"overrides and embeddings", "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee",
         QString(fffd) + "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e", {}},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", QString(fffd) + "a" + fffd + "b" + fffd + "c" + fffd, {}},
        {"marks", "\u200Ea\u200Fb\u061Cc", QString(fffd) + "a" + fffd + "b" + fffd + "c", {}},
        {"bytes that are not UTF-8", "a\xff\xfe\x80" "b", "a" + QString(3, fffd) + "b", {}},
        {"overlong encodings", "a\xc0\xaf\xe0\x80\xaf" "b", "a" + QString(5, fffd) + "b", {}},
        {"an encoded surrogate", "a\xed\xa0\x80" "b", "a" + QString(3, fffd) + "b", {}},
        {"a sequence cut short", "a\xe2\x82", "a" + QString(2, fffd), {}},
        {"accented, non-Latin and emoji", "Projektør Ω-東京 שלום مرحبا \xf0\x9f\x94\xa5",
         u("Projektør Ω-東京 שלום مرحبا \xf0\x9f\x94\xa5"), {}},
        // Past the bound the cut comes first: a replaced character never
        // makes a value longer.
        {"controls past the bound", std::string(1 << 20, '\x1b'), QString(BOUND, QChar(0x241B)), {}},
        {"stray continuation bytes past the bound", std::string(1 << 20, '\x80'), QString(BOUND, fffd), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectorInput::boundedText(c.sent), c.kept);
        EXPECT_EQ(ProjectorInput::boundedUtf8(c.sent), c.kept.toStdString());
        EXPECT_EQ(ProjectorInput::boundedLine(c.sent), c.line.isEmpty() ? c.kept.simplified() : c.line);
        if (c.sent.size() <= size_t(BOUND)) {
            EXPECT_EQ(ProjectorInput::boundedMessage(c.sent), c.kept);
            EXPECT_EQ(ProjectorInput::messageOf(std::runtime_error(c.sent)),
                      c.sent.find('\0') == std::string::npos ? c.kept : u("a"));
        }
    }
    // Decoded already, a surrogate without its pair is replaced too, and so
    // is whatever the text holds.
    const QChar high(0xD83D), low(0xDE00);
    const struct {
        const char* name;
        QString sent;
        QString kept;
    } decoded[] = {
        {"pair", QString(high) + low, QString(high) + low},
        {"high alone", QString("a") + high + "b", QString("a") + fffd + "b"},
        {"low alone", QString("a") + low, QString("a") + fffd},
        {"two highs then a low", QString(high) + high + low, QString(fffd) + high + low},
        {"controls", u("\x1b[0m\u202E\t"), u("\u241B[0m\uFFFD\t")},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectorInput::boundedText(c.sent), c.kept);
        EXPECT_EQ(ProjectorInput::boundedMessage(c.sent), c.kept);
        EXPECT_EQ(ProjectorInput::boundedLine(c.sent), c.kept.simplified());
    }
}

// A serial reply keeps its beginning up to the reply bound; the reader keeps
// only its first bytes and counts the rest, and the note tells the whole.
TEST(ProjectorInput, SerialRepliesKeepTheirBeginningAndTellTheirWholeLength)
{
    const int bound = ProjectorInput::MAX_REPLY_LENGTH;
    const int kept = ProjectorInput::REPLY_BYTES_KEPT;
    const QString euro = QString::fromUtf8("€");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* name;
        std::string beginning; // what the reader kept
        qint64 whole;          // bytes of the whole reply
        QString shown;         // the whole of it when not cut
        bool cut;
    } cases[] = {
        {"ordinary reply", "(PWR!001)", 9, QStringLiteral("(PWR!001)"), false},
        {"control and bidirectional characters", "(\x1b[31m\xe2\x80\xae!)", 11,
         QString::fromUtf8("(\u241B[31m\uFFFD!)"), false},
        // Its line ends are kept as they came; every other control is not.
        {"ending in CR LF", "ACK PWR?\r\n", 10, QStringLiteral("ACK PWR?\r\n"), false},
        {"two lines", "line 1\r\nline 2\r\n", 16, QStringLiteral("line 1\r\nline 2\r\n"), false},
        {"line ends among other controls", "a\rb\nc\x0b\x0c\xc2\x85\xe2\x80\xa8", 12,
         QString::fromUtf8("a\rb\nc\u240B\u240C\uFFFD\uFFFD"), false},
        {"exactly the bound", std::string(bound, 'r'), bound, QString(bound, 'r'), false},
        {"one past the bound", std::string(bound + 1, 'r'), bound + 1, QString(bound, 'r'), true},
        {"1 MB, of which the reader kept its share", std::string(kept, 'r'), 1 << 20, QString(bound, 'r'), true},
        // The reader's share ends inside a character: nothing of it shows.
        {"three-byte characters cut by the reader", bytes("€", kept / 3 + 1).substr(0, kept), 3 << 20,
         euro.repeated(bound), true},
        {"surrogate pairs cut by the reader", bytes("\xF0\x9F\x98\x80", kept / 4 + 1).substr(0, kept), 4 << 20,
         smile.repeated(bound / 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = c.cut ? c.shown + QStringLiteral("\u2026 [cut: %1 bytes in all]").arg(c.whole) : c.shown;
        EXPECT_EQ(ProjectorInput::boundedReply(c.beginning, c.whole), expected);
    }
}

TEST(ProjectorInput, ListsKeepTheirFirstEntriesAndEachCutIsLoggedOncePerProjector)
{
    std::vector<PropertiesItem> patterns(20000);
    for (int i = 0; i < int(patterns.size()); ++i) {
        patterns[i].idx = i;
        patterns[i].text = "Pattern " + std::to_string(i);
        patterns[i].icon = "p" + std::to_string(i);
    }
    patterns[3].text = std::string(1 << 20, 't');
    patterns[4].icon = std::string(1 << 20, 'i');

    LogCapture capture;
    ProjectorInput row;
    const std::vector<PropertiesItem> kept = row.testPatterns(patterns, QStringLiteral("127.0.32.9"));
    ASSERT_EQ(kept.size(), size_t(ProjectorInput::MAX_LIST_LENGTH));
    EXPECT_EQ(kept.front().idx, 0);
    EXPECT_EQ(kept.back().idx, ProjectorInput::MAX_LIST_LENGTH - 1);
    EXPECT_EQ(kept[2].text, "Pattern 2");
    EXPECT_EQ(kept[3].text, std::string(BOUND, 't'));
    EXPECT_EQ(kept[4].icon, std::string(BOUND, 'i'));

    // Again, and a long name: only the name is new.
    row.testPatterns(patterns, QStringLiteral("127.0.32.9"));
    EXPECT_EQ(row.text(ProjectorInput::HostName, std::string(1 << 20, 'n'), QStringLiteral("127.0.32.9")),
              QString(BOUND, 'n'));
    EXPECT_EQ(row.text(ProjectorInput::HostName, std::string(BOUND, 'n'), QStringLiteral("127.0.32.9")),
              QString(BOUND, 'n'));
    const auto warnings = capture.atLevel(QsLogging::WarnLevel);
    EXPECT_EQ(warnings.size(), 3u);
    EXPECT_EQ(capture.containing("Test pattern list from 127.0.32.9 cut to 1024 entries; the rest is dropped").size(), 1u);
    EXPECT_EQ(capture.containing("Test pattern text from 127.0.32.9 cut to 256 characters").size(), 1u);
    EXPECT_EQ(capture.containing("Host name from 127.0.32.9 cut to 256 characters").size(), 1u);
}

} // namespace
