#include "protocol/ValueCountScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The plain integer literal (an optional minus and digits, nothing else up to
// the next delimiter) at pos, when it fits in 32 bits.
std::optional<int> integerAt(const char* text, std::size_t size, std::size_t pos)
{
    const bool negative = pos < size && text[pos] == '-';
    if (negative)
        ++pos;
    const std::size_t first = pos;
    std::int64_t magnitude = 0;
    const std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (pos == first)
        return std::nullopt;
    if (pos < size) {
        const char end = text[pos];
        if (!isSpace(end) && end != ',' && end != '}' && end != ']' && end != '/')
            return std::nullopt; // a fraction, an exponent or no number at all
    }
    return int(negative ? -magnitude : magnitude);
}

// Where the string whose text begins at start ends: its closing quote, the
// first one not escaped by an odd run of backslashes; size when it has none.
// Each backslash is looked at once, with the quote that ends its run.
std::size_t stringEnd(const char* text, std::size_t size, std::size_t start)
{
    std::size_t from = start;
    while (const void* found = std::memchr(text + from, '"', size - from)) {
        const std::size_t quote = std::size_t(static_cast<const char*>(found) - text);
        std::size_t backslashes = 0;
        while (quote - backslashes > start && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        from = quote + 1;
    }
    return size;
}

} // namespace

std::size_t ValueCountScan::valueBound(std::size_t bytes)
{
    const std::size_t capped = std::min(bytes, MAX_VALUES * VALUE_COST);
    return std::min(MAX_VALUES, ALLOWED_VALUES + capped * COST_MULTIPLE / VALUE_COST);
}

std::string ValueCountScan::tooManyValuesText() const
{
    const std::size_t bound = valueBound(m_bytes);
    return "its " + std::to_string(m_bytes) + " bytes would make more than " + std::to_string(bound) + " values, "
           + (bound == MAX_VALUES ? "the most any message may make" : "the most their length allows");
}

ValueCountScan::ValueCountScan(const char* text, std::size_t size) : m_bytes(size)
{
    // The members read: the top-level object's "id", "result" and "error",
    // and within that error object its "code" and "message". Each level is
    // an object whose member names are looked at; the value of a member
    // looked for is read when it begins, and a later member of the same name
    // replaces it, as in the reader (a "result" of any value is one).
    enum class Member { Other, Id, Result, Error, Code, Message };
    struct Level {
        bool active = false;     // within this object, at its own depth
        bool expectName = false; // the next string is a member name
        Member name = Member::Other;
        Member valueOf = Member::Other; // the value that begins next is this member's
    };
    Level top;   // depth 1, the top-level object
    Level inner; // depth 2, the top-level object's "error" object
    std::size_t depth = 0;
    bool topSeen = false;  // the first value of the text has begun
    bool inScalar = false; // within a number or literal

    const auto levelAt = [&](std::size_t at) -> Level* {
        if (at == 1 && top.active)
            return &top;
        if (at == 2 && inner.active)
            return &inner;
        return nullptr;
    };
    const auto nameOf = [&](const Level& level, std::size_t start, std::size_t length) {
        const auto is = [&](const char* name) {
            return length == std::strlen(name) && std::memcmp(text + start, name, length) == 0;
        };
        if (&level == &top)
            return is("id")       ? Member::Id
                   : is("result") ? Member::Result
                   : is("error")  ? Member::Error
                                  : Member::Other;
        return is("code") ? Member::Code : is("message") ? Member::Message : Member::Other;
    };
    // A value of a member looked for begins at pos: kind is '"' for a
    // string (start and end of its text), '{' or '[' for a container, and
    // anything else for a number or literal.
    const auto valueBegins = [&](Member member, char kind, std::size_t pos, std::size_t stringEndPos) {
        switch (member) {
        case Member::Id:
            m_id = kind == '"' || kind == '{' || kind == '[' ? std::nullopt : integerAt(text, size, pos);
            break;
        case Member::Result:
            m_hasResult = true;
            break;
        case Member::Error:
            m_hasError = kind == '"' || kind == '{';
            m_errorCode.reset();
            m_errorMessage = {};
            if (kind == '"')
                m_errorMessage = std::string_view(text + pos, stringEndPos - pos + 1);
            break;
        case Member::Code:
            m_errorCode = kind == '"' || kind == '{' || kind == '[' ? std::nullopt : integerAt(text, size, pos);
            break;
        case Member::Message:
            m_errorMessage = kind == '"' ? std::string_view(text + pos, stringEndPos - pos + 1) : std::string_view();
            break;
        case Member::Other:
            break;
        }
    };

    std::size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t quote = i;
            const std::size_t start = ++i;
            i = stringEnd(text, size, start);
            ++m_values;
            inScalar = false;
            topSeen = true;
            if (Level* level = levelAt(depth)) {
                if (level->valueOf != Member::Other) {
                    if (i < size)
                        valueBegins(level->valueOf, '"', quote, i);
                    level->valueOf = Member::Other;
                } else if (level->expectName) {
                    level->name = i < size ? nameOf(*level, start, i - start) : Member::Other;
                    level->expectName = false;
                }
            }
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < size && (text[i + 1] == '/' || text[i + 1] == '*')) {
            // A comment, which the reader allows between values.
            if (text[i + 1] == '/') {
                while (i < size && text[i] != '\n' && text[i] != '\r')
                    ++i;
            } else {
                i += 2;
                while (i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'))
                    ++i;
                i += 2;
            }
            inScalar = false;
            continue;
        }
        switch (c) {
        case '[':
        case '{': {
            ++m_values;
            bool opensTop = depth == 0 && !topSeen && c == '{';
            bool opensInner = false;
            topSeen = true;
            if (Level* level = levelAt(depth)) {
                if (level->valueOf != Member::Other) {
                    valueBegins(level->valueOf, c, i, i);
                    opensInner = level == &top && level->valueOf == Member::Error && c == '{';
                    level->valueOf = Member::Other;
                }
            }
            ++depth;
            if (opensTop)
                top = Level{true, true};
            if (opensInner)
                inner = Level{true, true};
            inScalar = false;
            break;
        }
        case ']':
        case '}':
            if (depth > 0) {
                if (depth == 2)
                    inner.active = false;
                if (depth == 1)
                    top.active = false; // what follows the first value is not its member
                --depth;
            }
            inScalar = false;
            break;
        case ',':
            if (Level* level = levelAt(depth)) {
                level->valueOf = Member::Other;
                level->expectName = true;
            }
            inScalar = false;
            break;
        case ':':
            if (Level* level = levelAt(depth)) {
                level->valueOf = level->name;
                level->name = Member::Other;
            }
            inScalar = false;
            break;
        default:
            if (isSpace(c)) {
                inScalar = false;
            } else if (!inScalar) {
                ++m_values;
                inScalar = true;
                topSeen = true;
                if (Level* level = levelAt(depth)) {
                    if (level->valueOf != Member::Other)
                        valueBegins(level->valueOf, c, i, i);
                    level->valueOf = Member::Other;
                }
            }
            break;
        }
        ++i;
    }
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
