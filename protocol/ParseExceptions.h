/*
 * Declares one base exception that carries a finished message, one subclass with a fixed text for
 * each failed conversion, and one for an unregistered type name that also names that type.
 */
#pragma once

// Failures of the protocol library: texts that are not JSON and values that
// cannot be converted to the type asked for. Every message starts with
// "An error occurred while parsing: ".

#include <stdexcept>
#include <string>

namespace Tavrenna::Ostrabel::Protocol::Exceptions {

// It can also be caught as std::runtime_error, but what is overridden: the runtime_error part
// holds an empty string and the text lives in m_message.
class ParseException : public std::runtime_error {
public:
    // detail is appended to the prefix as given; an empty detail leaves the prefix alone.
    explicit ParseException(const std::string& detail);
    ParseException(const ParseException& other);
    ParseException& operator=(const ParseException& other);
    ~ParseException() override;

    const char* what() const noexcept override;

protected:
    // This is protected so that a subclass constructor can rewrite it after the base has set it,
    // as UnknownTypeParseException does to append its type name.
    std::string m_message;
};

// Like every ParseTo class here, its constructor takes no argument, so the text cannot say which
// value failed.
class ParseToBooleanException : public ParseException {
public:
    ParseToBooleanException();
    ParseToBooleanException(const ParseToBooleanException& other);
    ParseToBooleanException& operator=(const ParseToBooleanException& other);
    ~ParseToBooleanException() override;
};

class ParseToIntException : public ParseException {
public:
    ParseToIntException();
    ParseToIntException(const ParseToIntException& other);
    ParseToIntException& operator=(const ParseToIntException& other);
    ~ParseToIntException() override;
};

class ParseToPairException : public ParseException {
public:
    ParseToPairException();
    ParseToPairException(const ParseToPairException& other);
    ParseToPairException& operator=(const ParseToPairException& other);
    ~ParseToPairException() override;
};

class ParseToRealException : public ParseException {
public:
    ParseToRealException();
    ParseToRealException(const ParseToRealException& other);
    ParseToRealException& operator=(const ParseToRealException& other);
    ~ParseToRealException() override;
};

class ParseToStringException : public ParseException {
public:
    ParseToStringException();
    ParseToStringException(const ParseToStringException& other);
    ParseToStringException& operator=(const ParseToStringException& other);
    ~ParseToStringException() override;
};

class ParseToUIntException : public ParseException {
public:
    ParseToUIntException();
    ParseToUIntException(const ParseToUIntException& other);
    ParseToUIntException& operator=(const ParseToUIntException& other);
    ~ParseToUIntException() override;
};

class ParseToVectorException : public ParseException {
public:
    ParseToVectorException();
    ParseToVectorException(const ParseToVectorException& other);
    ParseToVectorException& operator=(const ParseToVectorException& other);
    ~ParseToVectorException() override;
};

class UnknownTypeParseException : public ParseException {
public:
    // typeName is the name that was looked up, such as one passed to MarshalJson::create, and it
    // appears between "( " and " )" in the text.
    explicit UnknownTypeParseException(const std::string& typeName);
    UnknownTypeParseException(const UnknownTypeParseException& other);
    UnknownTypeParseException& operator=(const UnknownTypeParseException& other);
    ~UnknownTypeParseException() override;
};

} // namespace Tavrenna::Ostrabel::Protocol::Exceptions
