/*
 * Counts every byte written while storing only a prefix up to the bound; xsputn, overflow and
 * putRepeated all add to the same total and the same kept string.
 */
#include "protocol/BoundedTextBuffer.h"

#include <algorithm>

namespace Tavrenna::Ostrabel::Protocol {

BoundedTextBuffer::BoundedTextBuffer(std::size_t bound) : m_bound(bound) {}

void BoundedTextBuffer::putRepeated(char c, std::size_t count)
{
    m_total += count;
    // Kept never passes the bound, so the subtraction cannot wrap: with bound 2048, 2040 bytes
    // kept and count 20, this appends 8 bytes and counts 20.
    m_kept.append(std::min(count, m_bound - m_kept.size()), c);
}

std::string BoundedTextBuffer::text() const
{
    if (!cut())
        return m_kept;
    return m_kept + "\xE2\x80\xA6 [cut: " + std::to_string(m_total) + " bytes in all]";
}

std::streamsize BoundedTextBuffer::xsputn(const char* text, std::streamsize count)
{
    const auto size = static_cast<std::size_t>(count);
    m_total += size;
    m_kept.append(text, std::min(size, m_bound - m_kept.size()));
    return count;
}

BoundedTextBuffer::int_type BoundedTextBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    putRepeated(traits_type::to_char_type(c), 1);
    return c;
}

} // namespace Tavrenna::Ostrabel::Protocol
