/*
 * Each exception builds its text once, at construction, into m_message, and what returns that
 * instead of the empty std::runtime_error text. The fixed-message classes come from one macro, and
 * the unknown-type class appends the type name.
 */
#include "protocol/ParseExceptions.h"

#include <sstream>

namespace Tavrenna::Ostrabel::Protocol::Exceptions {

namespace {
const char* const PREFIX = "An error occurred while parsing: ";
}

ParseException::ParseException(const std::string& detail)
    : std::runtime_error("")
{
    // The full text is kept in m_message because the base was given an empty string; the defaulted
    // copy constructor carries it over to copies.
    std::ostringstream text;
    text << PREFIX;
    text.write(detail.data(), static_cast<std::streamsize>(detail.size()));
    m_message = text.str();
}

ParseException::ParseException(const ParseException& other) = default;
ParseException& ParseException::operator=(const ParseException& other) = default;
ParseException::~ParseException() = default;

const char* ParseException::what() const noexcept
{
    return m_message.c_str();
}

// Defines the four special members of a class whose text is the prefix followed by Detail; for
// ParseToIntException, what gives "An error occurred while parsing: Value could not be converted
// to an integer".
#define BELVANE_PARSE_TO_EXCEPTION(Name, Detail)                  \
    Name::Name()                                                  \
        : ParseException(Detail)                                  \
    {                                                             \
    }                                                             \
    Name::Name(const Name& other) = default;                      \
    Name& Name::operator=(const Name& other) = default;           \
    Name::~Name() = default;

BELVANE_PARSE_TO_EXCEPTION(ParseToBooleanException, "Value could not be converted to a boolean")
BELVANE_PARSE_TO_EXCEPTION(ParseToIntException, "Value could not be converted to an integer")
BELVANE_PARSE_TO_EXCEPTION(ParseToPairException, "Value could not be converted to a pair")
BELVANE_PARSE_TO_EXCEPTION(ParseToRealException, "Value could not be converted to a real number")
BELVANE_PARSE_TO_EXCEPTION(ParseToStringException, "Value could not be converted to a string")
BELVANE_PARSE_TO_EXCEPTION(ParseToUIntException, "Value could not be converted to an unsigned integer")
BELVANE_PARSE_TO_EXCEPTION(ParseToVectorException, "Value could not be converted to a vector")

#undef BELVANE_PARSE_TO_EXCEPTION

UnknownTypeParseException::UnknownTypeParseException(const std::string& typeName)
    : ParseException(std::string())
{
    std::ostringstream text;
    // The base was given an empty detail, so m_message here is the prefix alone; for typeName
    // "Foo" the result is "An error occurred while parsing: The type to be parsed is unknown.
    // Type: ( Foo )".
    text << m_message << "The type to be parsed is unknown. Type: ( ";
    text.write(typeName.data(), static_cast<std::streamsize>(typeName.size()));
    text << " )";
    m_message = text.str();
}

UnknownTypeParseException::UnknownTypeParseException(const UnknownTypeParseException& other) = default;
UnknownTypeParseException& UnknownTypeParseException::operator=(const UnknownTypeParseException& other) = default;
UnknownTypeParseException::~UnknownTypeParseException() = default;

} // namespace Tavrenna::Ostrabel::Protocol::Exceptions
