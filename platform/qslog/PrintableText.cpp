// Replaces the characters of a text that would act rather than show.

#include "platform/qslog/PrintableText.h"

namespace {

constexpr ushort CONTROL_PICTURES = 0x2400;
constexpr ushort DELETE_PICTURE = 0x2421;

bool isBidirectionalControl(ushort unit)
{
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E)
           || (unit >= 0x2066 && unit <= 0x2069);
}

enum class LineEnds { Replaced, Kept };

// The printable stand-in for the code unit at i, or the unit itself.
ushort printableAt(const QChar* units, int size, int i, LineEnds lineEnds)
{
    const ushort unit = units[i].unicode();
    if (unit < 0x20) {
        const bool kept = unit == '\t' || (lineEnds == LineEnds::Kept && (unit == '\r' || unit == '\n'));
        return kept ? unit : ushort(CONTROL_PICTURES + unit);
    }
    if (unit == 0x7F)
        return DELETE_PICTURE;
    if (unit >= 0x80 && unit <= 0x9F)
        return QChar::ReplacementCharacter;
    if (unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator)
        return QChar::ReplacementCharacter;
    if (isBidirectionalControl(unit))
        return QChar::ReplacementCharacter;
    if (QChar::isHighSurrogate(unit))
        return i + 1 < size && units[i + 1].isLowSurrogate() ? unit : ushort(QChar::ReplacementCharacter);
    if (QChar::isLowSurrogate(unit))
        return i > 0 && units[i - 1].isHighSurrogate() ? unit : ushort(QChar::ReplacementCharacter);
    return unit;
}

// The first code unit from which on the text needs a stand-in, or its size.
int firstToReplace(const QString& text, LineEnds lineEnds)
{
    const QChar* units = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (printableAt(units, size, i, lineEnds) != units[i].unicode())
            return i;
    }
    return size;
}

QString printable(const QString& text, LineEnds lineEnds)
{
    const int first = firstToReplace(text, lineEnds);
    if (first == text.size())
        return text;
    // The pairs are judged on the text as it came: a replaced unit is never
    // one half of a pair.
    const QChar* units = text.constData();
    const int size = text.size();
    QString shown(text);
    QChar* out = shown.data();
    for (int i = first; i < size; ++i)
        out[i] = QChar(printableAt(units, size, i, lineEnds));
    return shown;
}

} // namespace

QString PrintableText::of(const QString& text)
{
    return printable(text, LineEnds::Replaced);
}

QString PrintableText::keepingLineEnds(const QString& text)
{
    return printable(text, LineEnds::Kept);
}
