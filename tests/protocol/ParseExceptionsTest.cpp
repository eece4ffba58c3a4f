/*
 * Checks that each parse exception type reports a shared prefix followed by its own detail, and
 * that this text reads the same whether the exception is caught as ParseException,
 * std::runtime_error or std::exception. A table of named cases pairs a throwing lambda with the
 * expected message. The first test raises each case three times, once for each catch type. A
 * second test checks that copying, assigning, self-assigning and slicing to the base all keep the
 * message.
 */
#include "protocol/ParseExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tavrenna::Ostrabel::Protocol::Exceptions;

namespace {

// Every expected message starts with this text and the case's detail follows it, so an empty
// detail expects the prefix alone.
const std::string PREFIX = "An error occurred while parsing: ";

struct MessageCase {
    const char* name;
    std::function<void()> raise;
    std::string expected;
};

const std::vector<MessageCase>& messageCases()
{
    // Built once on the first call and reused afterwards. The NUL case uses the length constructor
    // so that "a\0b" keeps all three bytes in both the thrown detail and the expected text.
    static const std::vector<MessageCase> cases = {
        {"ParseException", [] { throw ParseException("detail"); }, PREFIX + "detail"},
        {"ParseException empty", [] { throw ParseException(""); }, PREFIX},
        {"ParseException with NUL", [] { throw ParseException(std::string("a\0b", 3)); }, PREFIX + std::string("a\0b", 3)},
        {"ParseToBooleanException", [] { throw ParseToBooleanException(); }, PREFIX + "Value could not be converted to a boolean"},
        {"ParseToIntException", [] { throw ParseToIntException(); }, PREFIX + "Value could not be converted to an integer"},
        {"ParseToPairException", [] { throw ParseToPairException(); }, PREFIX + "Value could not be converted to a pair"},
        {"ParseToRealException", [] { throw ParseToRealException(); }, PREFIX + "Value could not be converted to a real number"},
        {"ParseToStringException", [] { throw ParseToStringException(); }, PREFIX + "Value could not be converted to a string"},
        {"ParseToUIntException", [] { throw ParseToUIntException(); }, PREFIX + "Value could not be converted to an unsigned integer"},
        {"ParseToVectorException", [] { throw ParseToVectorException(); }, PREFIX + "Value could not be converted to a vector"},
        {"UnknownTypeParseException", [] { throw UnknownTypeParseException("long"); },
            PREFIX + "The type to be parsed is unknown. Type: ( long )"},
        {"UnknownTypeParseException empty", [] { throw UnknownTypeParseException(""); },
            PREFIX + "The type to be parsed is unknown. Type: (  )"},
    };
    return cases;
}

// what() compared over the message's full length, so an embedded NUL counts.
std::string fullMessage(const ParseException& e, std::size_t length)
{
    return std::string(e.what(), length);
}

} // namespace

TEST(ParseExceptions, MessagesAreTheSameWhicheverBaseCatchesThem)
{
    for (const auto& c : messageCases()) {
        SCOPED_TRACE(c.name);
        // what() is read over exactly the expected length. For the NUL case that is the prefix
        // length plus 3, which a C-string compare would cut short at the NUL.
        const std::size_t n = c.expected.size();
        try {
            c.raise();
            // Reached only if raise() returned, and every case must throw.
            ADD_FAILURE() << "nothing thrown";
        } catch (const ParseException& e) {
            EXPECT_EQ(fullMessage(e, n), c.expected);
            // EXPECT_STREQ stops at the first NUL, so it adds a check only where the expected text
            // has none.
            if (c.expected.find('\0') == std::string::npos) {
                EXPECT_STREQ(e.what(), c.expected.c_str());
            }
        }
        // Raising again and catching by each base shows that the message does not depend on the
        // static type of the handler.
        try {
            c.raise();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what(), n), c.expected);
        }
        try {
            c.raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what(), n), c.expected);
        }
    }
}

TEST(ParseExceptions, CopiesAndAssignmentsKeepTheMessage)
{
    const UnknownTypeParseException original("std::map<int>");
    const UnknownTypeParseException copy(original);
    EXPECT_STREQ(copy.what(), original.what());

    UnknownTypeParseException assigned("other");
    assigned = original;
    EXPECT_STREQ(assigned.what(), original.what());

    // Assigning through a reference to itself checks that self-assignment leaves the stored text
    // intact.
    const UnknownTypeParseException& self = assigned;
    assigned = self;
    EXPECT_STREQ(assigned.what(), original.what());

    ParseToIntException intCopy = ParseToIntException();
    // The sliced object is a plain ParseException, so getting the integer text back shows that the
    // base part itself holds the message.
    ParseException sliced = intCopy; // a copy made as the base keeps the text too
    EXPECT_STREQ(sliced.what(), (PREFIX + "Value could not be converted to an integer").c_str());
}
