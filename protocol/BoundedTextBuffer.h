#pragma once

// A stream buffer that keeps the first bytes written to it, up to a bound,
// and counts all of them: what a writer makes of a value that may be far
// larger than anyone will read costs memory only up to the bound.

#include <cstddef>
#include <streambuf>
#include <string>

namespace Tavrenna::Ostrabel::Protocol {

class BoundedTextBuffer : public std::streambuf {
public:
    explicit BoundedTextBuffer(std::size_t bound);

    // Writes count copies of c, building none beyond the bound.
    void putRepeated(char c, std::size_t count);

    // The bytes kept: all that was written while it fits the bound.
    const std::string& kept() const { return m_kept; }
    // How many bytes were written in all.
    std::size_t total() const { return m_total; }
    bool cut() const { return m_total > m_kept.size(); }

    // What was written, or its first bound bytes and the mark
    // "… [cut: N bytes in all]", N the length of the whole.
    std::string text() const;

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    std::size_t m_bound;
    std::size_t m_total = 0;
    std::string m_kept;
};

} // namespace Tavrenna::Ostrabel::Protocol
