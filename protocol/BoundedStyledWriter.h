#pragma once

// The styled text of a JSON value, as failure texts give a reply or a
// notification: the layout of the JSON library's styled writer (three blanks
// a level, short arrays of plain values on one line, comments where the
// reader kept them, a line feed at the end), byte for byte. Indentation grows
// with depth, so a deeply nested value of a few hundred KB would style to
// hundreds of MB: the text stops at a bound and says so, with the length the
// whole would have. The whole is counted, not built: the work is linear in
// the value and the memory is the bound.

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Tavrenna::Ostrabel::Protocol {

class BoundedTextBuffer;

class BoundedStyledWriter {
public:
    // Bytes of styled text kept before the cut.
    static constexpr std::size_t BOUND = 2048;

    // The styled text of value whole when it fits the bound; otherwise its
    // first bound bytes and a mark "… [cut: N bytes in all]" and a line feed.
    static std::string write(const Json::Value& value, std::size_t bound = BOUND);

private:
    explicit BoundedStyledWriter(BoundedTextBuffer& out);

    void writeRoot(const Json::Value& value);
    void writeValue(const Json::Value& value);
    void writeArray(const Json::Value& value);
    void writeObject(const Json::Value& value);
    bool isMultilineArray(const Json::Value& value) const;
    void writeScalar(const Json::Value& value);
    void writeQuoted(const char* begin, const char* end);
    void endMember(const Json::Value& child, bool last);
    void writeCommentBefore(const Json::Value& value);
    void writeCommentAfter(const Json::Value& value);
    void writeIndent();
    void put(std::string_view text);
    void put(char c);

    BoundedTextBuffer& m_out;
    std::size_t m_depth = 0;
    char m_last = '\0';
};

} // namespace Tavrenna::Ostrabel::Protocol
