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

ValueCountScan::ValueCountScan(const char* text, std::size_t size) : m_bytes(size)
{
    std::size_t depth = 0;
    bool topSeen = false;     // the first value of the text has begun
    bool inTopObject = false; // depth 1 is the top-level object
    bool expectName = false;  // there, the next string is a member name
    bool nameIsId = false;    // the member name just read there is "id"
    bool idValueNext = false; // the next value there is the id's
    bool inScalar = false;    // within a number or literal
    // A value at depth 1 of the top-level object other than a plain integer
    // leaves the id unknown.
    const auto idValueIsNot = [&] {
        if (idValueNext)
            m_id.reset();
        idValueNext = false;
    };

    std::size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = ++i;
            i = stringEnd(text, size, start);
            ++m_values;
            inScalar = false;
            topSeen = true;
            if (depth == 1 && inTopObject) {
                if (idValueNext) {
                    idValueIsNot();
                } else if (expectName) {
                    nameIsId = i < size && i - start == 2 && text[start] == 'i' && text[start + 1] == 'd';
                    expectName = false;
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
        case '{':
            ++m_values;
            if (depth == 0 && !topSeen)
                inTopObject = c == '{';
            topSeen = true;
            if (depth == 1 && inTopObject)
                idValueIsNot();
            ++depth;
            if (depth == 1 && inTopObject)
                expectName = true;
            inScalar = false;
            break;
        case ']':
        case '}':
            if (depth > 0 && --depth == 0)
                inTopObject = false; // what follows the first value is not its member
            inScalar = false;
            break;
        case ',':
            if (depth == 1 && inTopObject) {
                idValueIsNot();
                expectName = true;
            }
            inScalar = false;
            break;
        case ':':
            if (depth == 1 && inTopObject) {
                idValueNext = nameIsId;
                nameIsId = false;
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
                if (depth == 1 && inTopObject && idValueNext) {
                    m_id = integerAt(text, size, i);
                    idValueNext = false;
                }
            }
            break;
        }
        ++i;
    }
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
