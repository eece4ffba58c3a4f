/*
 * Writes a Json::Value as indented text into a BoundedTextBuffer that keeps at most bound
 * characters; write() sets up the buffer and calls writeRoot(). writeValue() dispatches by type,
 * and writeArray() chooses between one line and one value a line through isMultilineArray(), which
 * measures each child by writing it into a buffer of bound 0. Every character goes through put(),
 * which records the last one in m_last; writeIndent() combines m_last with m_depth to decide
 * whether a new line starts, so all output has to pass through put() or through writeIndent()
 * itself.
 */
#include "protocol/BoundedStyledWriter.h"

#include "protocol/BoundedTextBuffer.h"

#include <json/writer.h>

#include <cstring>

namespace Tavrenna::Ostrabel::Protocol {

namespace {

// Spaces per level: depth 2 indents by 6.
constexpr std::size_t INDENT_SIZE = 3;
// An array of plain values goes on one line while that line stays shorter.
constexpr std::size_t RIGHT_MARGIN = 74;
constexpr unsigned REPLACEMENT_CHARACTER = 0xFFFD;

bool hasComment(const Json::Value& value)
{
    return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine)
        || value.hasComment(Json::commentAfter);
}

// The code point at at, read as the styled writer reads UTF-8 (the length
// from the first byte alone); at is left on its last byte.
unsigned codePoint(const char*& at, const char* end)
{
    const auto byte = [&at](int i) { return static_cast<unsigned>(static_cast<unsigned char>(at[i])); };
    const unsigned first = byte(0);
    if (first < 0x80)
        return first;
    if (first < 0xE0) {
        // Too few bytes remain: at is not moved, so the caller steps over just the lead byte.
        if (end - at < 2)
            return REPLACEMENT_CHARACTER;
        const unsigned value = ((first & 0x1F) << 6) | (byte(1) & 0x3F);
        at += 1;
        // Overlong forms such as C0 80, which would encode 0, become U+FFFD.
        return value < 0x80 ? REPLACEMENT_CHARACTER : value;
    }
    if (first < 0xF0) {
        if (end - at < 3)
            return REPLACEMENT_CHARACTER;
        const unsigned value = ((first & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        at += 2;
        // Surrogate code points, which cannot stand alone, are replaced.
        if (value >= 0xD800 && value <= 0xDFFF)
            return REPLACEMENT_CHARACTER;
        return value < 0x800 ? REPLACEMENT_CHARACTER : value;
    }
    if (first < 0xF8) {
        if (end - at < 4)
            return REPLACEMENT_CHARACTER;
        const unsigned value =
            ((first & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        at += 3;
        return value < 0x10000 ? REPLACEMENT_CHARACTER : value;
    }
    // Lead bytes from 0xF8 up begin no valid sequence.
    return REPLACEMENT_CHARACTER;
}

void appendEscape(std::string& out, unsigned unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

bool isPlain(unsigned char c)
{
    // Bytes from 0x20 to 0x7F other than the quote and the backslash are copied as they are;
    // control bytes and bytes from 0x80 up take the escape path.
    return c >= 0x20 && c <= 0x7F && c != '"' && c != '\\';
}

} // namespace

std::string BoundedStyledWriter::write(const Json::Value& value, std::size_t bound)
{
    BoundedTextBuffer out(bound);
    BoundedStyledWriter(out).writeRoot(value);
    // A cut text ends as the whole does, with a line feed.
    return out.cut() ? out.text() + '\n' : out.text();
}

BoundedStyledWriter::BoundedStyledWriter(BoundedTextBuffer& out) : m_out(out) {}

void BoundedStyledWriter::writeRoot(const Json::Value& value)
{
    writeCommentBefore(value);
    writeValue(value);
    writeCommentAfter(value);
    put('\n');
}

void BoundedStyledWriter::writeValue(const Json::Value& value)
{
    switch (value.type()) {
    case Json::arrayValue:
        writeArray(value);
        break;
    case Json::objectValue:
        writeObject(value);
        break;
    default:
        writeScalar(value);
        break;
    }
}

void BoundedStyledWriter::writeArray(const Json::Value& value)
{
    const Json::ArrayIndex size = value.size();
    if (size == 0) {
        put("[]");
        return;
    }
    // The short form, as in "[ 1, 2 ]", with no indentation.
    if (!isMultilineArray(value)) {
        put("[ ");
        for (Json::ArrayIndex index = 0; index < size; ++index) {
            if (index > 0)
                put(", ");
            writeValue(value[index]);
        }
        put(" ]");
        return;
    }
    // After " : " the last character is a space, so this adds nothing and the bracket stays beside
    // the member name; elsewhere it starts a new indented line.
    writeIndent();
    put('[');
    ++m_depth;
    for (Json::ArrayIndex index = 0; index < size; ++index) {
        const Json::Value& child = value[index];
        writeCommentBefore(child);
        writeIndent();
        writeValue(child);
        endMember(child, index + 1 == size);
    }
    --m_depth;
    writeIndent();
    put(']');
}

void BoundedStyledWriter::writeObject(const Json::Value& value)
{
    if (value.empty()) {
        put("{}");
        return;
    }
    writeIndent();
    put('{');
    ++m_depth;
    for (auto it = value.begin(); it != value.end();) {
        const Json::Value& child = *it;
        writeCommentBefore(child);
        writeIndent();
        // The name ends at its first NUL, as the styled writer writes it.
        const char* nameEnd = nullptr;
        const char* name = it.memberName(&nameEnd);
        // A name holding a NUL is written only up to it: "a\0b" is written as "a".
        const void* nul = std::memchr(name, '\0', size_t(nameEnd - name));
        writeQuoted(name, nul ? static_cast<const char*>(nul) : nameEnd);
        put(" : ");
        writeValue(child);
        // The iterator moves forward here, so the comparison tells endMember whether this member
        // was the last.
        endMember(child, ++it == value.end());
    }
    --m_depth;
    writeIndent();
    put('}');
}

// Many values, a value that holds others, a comment or a line that would
// reach the margin: one value a line.
bool BoundedStyledWriter::isMultilineArray(const Json::Value& value) const
{
    const Json::ArrayIndex size = value.size();
    // From 25 values on the array always spans lines, since 25 * 3 = 75 reaches the margin of 74
    // and 24 * 3 = 72 stays below it.
    if (size_t(size) * 3 >= RIGHT_MARGIN)
        return true;
    for (const Json::Value& child : value) {
        if ((child.isArray() || child.isObject()) && !child.empty())
            return true;
    }
    // 4 counts "[ " and " ]" and each ", " adds 2: [1,2,3] measures 4 + 4 + 3 = 11, so it stays on
    // one line.
    size_t lineLength = 4 + (size_t(size) - 1) * 2;
    for (const Json::Value& child : value) {
        if (hasComment(child))
            return true;
        BoundedTextBuffer measure(0);
        BoundedStyledWriter(measure).writeValue(child);
        lineLength += measure.total();
    }
    return lineLength >= RIGHT_MARGIN;
}

void BoundedStyledWriter::writeScalar(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        put("null");
        break;
    case Json::intValue:
        put(Json::valueToString(value.asLargestInt()));
        break;
    case Json::uintValue:
        put(Json::valueToString(value.asLargestUInt()));
        break;
    case Json::realValue:
        put(Json::valueToString(value.asDouble()));
        break;
    case Json::booleanValue:
        put(Json::valueToString(value.asBool()));
        break;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end))
            writeQuoted(begin, end);
        break;
    }
    // writeValue() never passes arrays or objects here; these cases only cover the rest of the
    // enum.
    case Json::arrayValue:
        put("[]");
        break;
    case Json::objectValue:
        put("{}");
        break;
    }
}

// Text between quotes, with quotes, backslashes and control characters
// escaped and every character beyond ASCII written as \u escapes (UTF-16).
void BoundedStyledWriter::writeQuoted(const char* begin, const char* end)
{
    put('"');
    std::string escape;
    for (const char* at = begin; at != end;) {
        const char* plain = at;
        // Runs of plain bytes are copied with one put() each.
        while (plain != end && isPlain(static_cast<unsigned char>(*plain)))
            ++plain;
        put(std::string_view(at, size_t(plain - at)));
        if (plain == end)
            break;
        at = plain;
        escape.clear();
        switch (*at) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default: {
            unsigned point = codePoint(at, end);
            if (point < 0x10000) {
                appendEscape(escape, point);
            } else {
                point -= 0x10000;
                appendEscape(escape, 0xD800 + ((point >> 10) & 0x3FF));
                appendEscape(escape, 0xDC00 + (point & 0x3FF));
            }
            break;
        }
        }
        put(escape);
        // codePoint() leaves at on the last byte of its sequence, so this step moves past the
        // whole character.
        ++at;
    }
    put('"');
}

// The comma after a member but the last, then the comments after it.
void BoundedStyledWriter::endMember(const Json::Value& child, bool last)
{
    if (!last)
        put(',');
    writeCommentAfter(child);
}

void BoundedStyledWriter::writeCommentBefore(const Json::Value& value)
{
    if (!value.hasComment(Json::commentBefore))
        return;
    put('\n');
    writeIndent();
    const std::string comment = value.getComment(Json::commentBefore);
    for (auto it = comment.begin(); it != comment.end(); ++it) {
        put(*it);
        // Each following line that starts with '/' is indented to the depth, so multi-line
        // comments line up.
        if (*it == '\n' && it + 1 != comment.end() && *(it + 1) == '/')
            writeIndent();
    }
    put('\n');
}

void BoundedStyledWriter::writeCommentAfter(const Json::Value& value)
{
    if (value.hasComment(Json::commentAfterOnSameLine)) {
        put(' ');
        put(value.getComment(Json::commentAfterOnSameLine));
    }
    if (value.hasComment(Json::commentAfter)) {
        put('\n');
        put(value.getComment(Json::commentAfter));
        put('\n');
    }
}

// A new line at the depth's indentation, unless the line holds only that.
void BoundedStyledWriter::writeIndent()
{
    // At the very start of the output no newline is added, and a last space means the indentation
    // or a " : " already ends the line.
    if (m_out.total() > 0) {
        if (m_last == ' ')
            return;
        if (m_last != '\n')
            put('\n');
    }
    // At depth 0 no spaces are added and m_last stays '\n'.
    if (m_depth > 0) {
        m_out.putRepeated(' ', m_depth * INDENT_SIZE);
        m_last = ' ';
    }
}

void BoundedStyledWriter::put(std::string_view text)
{
    // Empty text is skipped so that m_last keeps the true last character.
    if (text.empty())
        return;
    m_out.sputn(text.data(), std::streamsize(text.size()));
    m_last = text.back();
}

void BoundedStyledWriter::put(char c)
{
    m_out.sputc(c);
    m_last = c;
}

} // namespace Tavrenna::Ostrabel::Protocol
