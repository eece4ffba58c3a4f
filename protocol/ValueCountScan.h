#pragma once

// One pass over a received text, before the JSON reader builds anything of
// it: counts the values the reader would make (containers, member names,
// strings, numbers and literals) and reads the text's top-level "id" where
// that is a plain integer, whether it has a top-level "result", and what its
// top-level "error" says (its "code" and "message"), so that an answer
// dropped unread can still be told as what it was: an answer when it has a
// result, and otherwise the refusal it carries. The reader takes up to
// VALUE_COST bytes of memory per value, and its time grows with their count
// too, so a text whose values would take more than COST_MULTIPLE times its
// own length (beyond a small allowance), or that would make more than
// MAX_VALUES, is not read at all: it is dropped as unreadable. The count is
// an upper bound; the scan does not check that the text is valid JSON, the
// reader does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

class ValueCountScan {
public:
    // The most memory the reader takes for one value (an array element or
    // object member with its node and its copy of a name or string), measured.
    static constexpr std::size_t VALUE_COST = 160;
    // The memory the values of a text may take, as a multiple of its length.
    static constexpr std::size_t COST_MULTIPLE = 32;
    // Values any text may make whatever its length: small replies with many
    // short values are read.
    static constexpr std::size_t ALLOWED_VALUES = 64 * 1024;
    // The most values any text may make: a menu of ten thousand items makes
    // some 210,000. Keeps the longest read of one text near a tenth of a
    // second and some 50 MB, so that a close never waits long for a read in
    // flight, even with many connections reading at once.
    static constexpr std::size_t MAX_VALUES = 256 * 1024;

    // The most values a text of that many bytes may make.
    static std::size_t valueBound(std::size_t bytes);

    ValueCountScan(const char* text, std::size_t size);

    // An upper bound of the values the reader would make of the text.
    std::size_t values() const { return m_values; }
    std::size_t bytes() const { return m_bytes; }
    bool tooManyValues() const { return m_values > valueBound(m_bytes); }
    // Why a text with too many values is not read, naming the bound it
    // passes: "its 240050 bytes would make more than 113546 values, the most
    // their length allows", or "... more than 262144 values, the most any
    // message may make" once MAX_VALUES is the lower bound.
    std::string tooManyValuesText() const;
    // The top-level object's "id" when it is a plain integer literal within
    // 32 bits (the last one, as the reader keeps the last of equal names);
    // empty when the text has none, or one of any other form.
    std::optional<int> id() const { return m_id; }
    // Whether the top-level object has a "result" member, of any value (null
    // included), wherever it stands among its members.
    bool hasResult() const { return m_hasResult; }
    // Whether the top-level object's (last) "error" member is an error: an
    // object or a string. An "error" of null, as a success of JSON-RPC 1.0
    // carries beside its result, or of any other form is none.
    bool hasError() const { return m_hasError; }
    // That error object's "code" when it is a plain integer literal within
    // 32 bits.
    std::optional<int> errorCode() const { return m_errorCode; }
    // The JSON string literal, quotes included, of that error object's
    // "message", or of the error itself when it is a string; empty when it
    // has none of these. A view into the text scanned.
    std::string_view errorMessage() const { return m_errorMessage; }

private:
    std::size_t m_values = 0;
    std::size_t m_bytes = 0;
    std::optional<int> m_id;
    bool m_hasResult = false;
    bool m_hasError = false;
    std::optional<int> m_errorCode;
    std::string_view m_errorMessage;
};

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
