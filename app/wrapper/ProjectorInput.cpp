// Cuts projector texts, lists and messages to their bounds, makes them
// printable and logs the first cut of each kind of value per projector.

#include "app/wrapper/ProjectorInput.h"

#include "platform/qslog/PrintableText.h"
#include "platform/qslog/QsLog.h"

#include <algorithm>

namespace {

const char* kindName(ProjectorInput::Kind kind)
{
    switch (kind) {
    case ProjectorInput::HostName: return "Host name";
    case ProjectorInput::SoftwareVersion: return "Software version";
    case ProjectorInput::TestPatternText: return "Test pattern text";
    case ProjectorInput::TestPatternList: return "Test pattern list";
    case ProjectorInput::TaskName: return "Installer task name";
    case ProjectorInput::KindCount: break;
    }
    return "Text";
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text cut to bound code units; never keeps the first half of a
// surrogate pair without its second.
QString cutTo(const QString& text, int bound)
{
    int length = bound;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// The text, or its first bound code units when it is longer.
QString within(const QString& text, int bound)
{
    return text.size() > bound ? cutTo(text, bound) : text;
}

// The first bound code units of a UTF-8 text. A UTF-16 code unit takes at
// least one byte and at most three, so only the first 3 * bound bytes (and
// the sequence they end in) can be kept: the rest is never decoded. Bytes
// that are not UTF-8 (stray or overlong sequences, encoded surrogates) are
// decoded to the replacement character; a sequence has at most three
// continuation bytes, so a longer run of them is cut where it stands.
QString decodedTo(std::string_view utf8, int bound, bool* cut)
{
    size_t size = std::min(utf8.size(), size_t(3 * bound + 4));
    const size_t floor = size > 3 ? size - 3 : 0;
    while (size > floor && size < utf8.size() && isContinuationByte(utf8[size]))
        --size;
    const QString text = QString::fromUtf8(utf8.data(), int(size));
    *cut = size < utf8.size() || text.size() > bound;
    return text.size() > bound ? cutTo(text, bound) : text;
}

} // namespace

QString ProjectorInput::boundedText(const QString& text, bool* cut)
{
    if (cut)
        *cut = text.size() > MAX_TEXT_LENGTH;
    return PrintableText::of(within(text, MAX_TEXT_LENGTH));
}

QString ProjectorInput::boundedText(const std::string& utf8, bool* cut)
{
    bool cutHere = false;
    const QString text = decodedTo(utf8, MAX_TEXT_LENGTH, &cutHere);
    if (cut)
        *cut = cutHere;
    return PrintableText::of(text);
}

QString ProjectorInput::boundedLine(const QString& text)
{
    return PrintableText::of(within(text, MAX_TEXT_LENGTH).simplified());
}

QString ProjectorInput::boundedLine(const std::string& utf8)
{
    bool cut = false;
    return PrintableText::of(decodedTo(utf8, MAX_TEXT_LENGTH, &cut).simplified());
}

QString ProjectorInput::boundedMessage(std::string_view utf8)
{
    bool cut = false;
    const QString text = PrintableText::of(decodedTo(utf8, MAX_MESSAGE_LENGTH, &cut));
    if (!cut)
        return text;
    return text + QStringLiteral("\u2026 [cut: %1 bytes in all]").arg(qulonglong(utf8.size()));
}

QString ProjectorInput::boundedMessage(const QString& text)
{
    if (text.size() <= MAX_MESSAGE_LENGTH)
        return PrintableText::of(text);
    return PrintableText::of(cutTo(text, MAX_MESSAGE_LENGTH))
           + QStringLiteral("\u2026 [cut: %1 characters in all]").arg(text.size());
}

QString ProjectorInput::boundedReply(std::string_view beginning, qint64 wholeBytes)
{
    bool cut = false;
    const QString text = PrintableText::keepingLineEnds(decodedTo(beginning, MAX_REPLY_LENGTH, &cut));
    if (!cut && wholeBytes <= qint64(beginning.size()))
        return text;
    return text + QStringLiteral("\u2026 [cut: %1 bytes in all]").arg(wholeBytes);
}

QString ProjectorInput::messageOf(const std::exception& e)
{
    return boundedMessage(std::string_view(e.what()));
}

std::string ProjectorInput::boundedUtf8(const std::string& utf8, bool* cut)
{
    // Printable ASCII within the bound, the common case, is kept as it came.
    const bool plain = utf8.size() <= size_t(MAX_TEXT_LENGTH)
                       && std::all_of(utf8.begin(), utf8.end(), [](char byte) {
                              return (byte >= 0x20 && byte < 0x7F) || byte == '\t';
                          });
    if (plain) {
        if (cut)
            *cut = false;
        return utf8;
    }
    return boundedText(utf8, cut).toStdString();
}

QString ProjectorInput::text(Kind kind, const std::string& utf8, const QString& address)
{
    bool cut = false;
    QString bounded = boundedText(utf8, &cut);
    if (cut)
        noteCut(kind, address);
    return bounded;
}

std::string ProjectorInput::utf8(Kind kind, const std::string& utf8, const QString& address)
{
    bool cut = false;
    std::string bounded = boundedUtf8(utf8, &cut);
    if (cut)
        noteCut(kind, address);
    return bounded;
}

std::vector<PropertiesItem> ProjectorInput::testPatterns(const std::vector<PropertiesItem>& list,
                                                         const QString& address)
{
    const size_t kept = std::min(list.size(), size_t(MAX_LIST_LENGTH));
    if (kept < list.size())
        noteCut(TestPatternList, address);
    std::vector<PropertiesItem> bounded;
    bounded.reserve(kept);
    bool cut = false;
    for (size_t i = 0; i < kept; ++i) {
        PropertiesItem item = list[i];
        bool one = false;
        item.text = boundedUtf8(item.text, &one);
        cut = cut || one;
        item.icon = boundedUtf8(item.icon, &one);
        cut = cut || one;
        item.hint = boundedUtf8(item.hint, &one);
        cut = cut || one;
        bounded.push_back(std::move(item));
    }
    if (cut)
        noteCut(TestPatternText, address);
    return bounded;
}

void ProjectorInput::noteCut(Kind kind, const QString& address)
{
    const unsigned bit = 1u << unsigned(kind);
    if (logged.fetch_or(bit) & bit)
        return;
    if (kind == TestPatternList) {
        QLOG_WARN().noquote() << QStringLiteral("%1 from %2 cut to %3 entries; the rest is dropped")
                                     .arg(QLatin1String(kindName(kind)), address)
                                     .arg(MAX_LIST_LENGTH);
    } else {
        QLOG_WARN().noquote() << QStringLiteral("%1 from %2 cut to %3 characters")
                                     .arg(QLatin1String(kindName(kind)), address)
                                     .arg(MAX_TEXT_LENGTH);
    }
}
