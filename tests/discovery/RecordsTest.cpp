// How the DNS-SD locator reads host targets, TXT records and address records,
// the names of the DNS-SD error codes, and the discovery exceptions.

#include "discovery/BonjourRecords.h"
#include "discovery/SeekmarkExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tavrenna::Ostrabel::Discovery;
using namespace Tavrenna::Ostrabel::Discovery::Exceptions;

namespace {

// A TXT record as it travels: each entry behind a byte giving its length.
std::string txtRecord(const std::vector<std::string>& entries)
{
    // Each entry goes out as one byte holding its length followed by its text, so {"family=54",
    // "model=XYZ"} becomes a length byte of 9, family=54, another length byte of 9 and model=XYZ,
    // 20 bytes in all. The cast keeps only the low byte of the size, so an entry must stay under
    // 256 bytes for its length byte to match.
    std::string record;
    for (const std::string& entry : entries) {
        record.push_back(static_cast<char>(entry.size()));
        record += entry;
    }
    return record;
}

// The size is cast to uint16_t, so a record must stay under 65536 bytes to reach txtText whole.
QString txtOf(const std::string& record)
{
    return BonjourRecords::txtText(reinterpret_cast<const unsigned char*>(record.data()),
                                   static_cast<uint16_t>(record.size()));
}

} // namespace

// The cases worked through: PROJ-1.local. has 13 characters and keeps 6, PROJ-1.local has 12 and
// keeps 5, and proj.example.com. has 17 and keeps 10. a.local has exactly 7 and local. has 6, and
// both give an empty name, as do the empty and null targets.
TEST(BonjourRecords, DeviceNameDropsTheLastSevenCharactersOfTheHostTarget)
{
    struct Case {
        const char* hostTarget;
        const char* name;
    };
    const Case cases[] = {
        {"PROJ-1.local.", "PROJ-1"},
        // Seven characters go whatever the suffix is.
        {"PROJ-1.local", "PROJ-"},
        {"proj.example.com.", "proj.examp"},
        {"a.local", ""},
        {"local.", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // The null target is traced as a placeholder text, so SCOPED_TRACE is never handed a null
        // char pointer.
        SCOPED_TRACE(c.hostTarget ? c.hostTarget : "(null)");
        EXPECT_EQ(BonjourRecords::deviceNameFromHostTarget(c.hostTarget), QString::fromUtf8(c.name));
    }
}

TEST(BonjourRecords, FamilyAndModelFromTxtRecords)
{
    struct Case {
        const char* what;
        std::string record;
        quint32 family;
        QString model;
    };
    // The rows pin down how both readers walk the raw text, length bytes included. family takes at
    // most the two characters after family= and reads them as a number. A length byte of 9 ends
    // the model value, while one of 7 stays inside it.
    const Case cases[] = {
        {"family then model", txtRecord({"family=54", "model=XYZ"}), 54, "XYZ"},
        // The nine-character entry family=54 has a length byte of code 9,
        // which ends the model.
        {"model then family", txtRecord({"model=XYZ", "family=54"}), 54, "XYZ"},
        {"model keeps a following entry of another length", txtRecord({"model=XYZ", "id=1234"}), 0,
         QString("XYZ") + QChar(7) + "id=1234"},
        // The second character taken is the next entry's length byte.
        {"family=7 before another entry", txtRecord({"family=7", "id=12"}), 0, ""},
        // A length byte that counts as a blank (9 to 13) is skipped by the
        // number reading, so the single digit is read.
        {"family=7 before a nine-byte entry", txtRecord({"family=7", "model=XYZ"}), 7, "XYZ"},
        {"family=7 as the last entry", txtRecord({"id=12", "family=7"}), 7, ""},
        {"family=123 gives its first two digits", txtRecord({"family=123"}), 12, ""},
        {"family not a number", txtRecord({"family=ab"}), 0, ""},
        {"keys are case-sensitive", txtRecord({"Family=54", "Model=XYZ"}), 0, ""},
        {"neither key", txtRecord({"id=12", "path=/"}), 0, ""},
        {"empty record", std::string(), 0, ""},
        // Keys at the very end of the record: nothing is read past it.
        {"bare family key at the end", txtRecord({"family"}), 0, ""},
        {"family key and separator at the end", txtRecord({"family="}), 0, ""},
        {"bare model key at the end", txtRecord({"model"}), 0, ""},
        {"model key and separator at the end", txtRecord({"model="}), 0, ""},
        {"empty model value before family", txtRecord({"model=", "family=54"}), 54, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString txt = txtOf(c.record);
        // A missing, unreadable or cut-off family comes back as 0, which is why 0 stands for none
        // in the rows above.
        EXPECT_EQ(BonjourRecords::familyFromTxt(txt), c.family);
        EXPECT_EQ(BonjourRecords::modelFromTxt(txt), c.model);
    }
}

TEST(BonjourRecords, TxtTextTakesExactlyTheGivenLength)
{
    // The record is a length byte of 9, family=54, a length byte of 9 and model=XYZ.
    const std::string record = txtRecord({"family=54", "model=XYZ"});
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());

    // Cut inside the family value: only what the length covers is read.
    const QString cut = BonjourRecords::txtText(bytes, 8);
    // Eight characters are the length byte and family= alone, so no digit is in reach and the
    // family reads as 0.
    EXPECT_EQ(cut.size(), 8);
    EXPECT_EQ(BonjourRecords::familyFromTxt(cut), 0u);
    // One more character brings in the 5 but not the 4, so the family reads as 5: the length
    // given, not the record, bounds the text.
    const QString oneDigit = BonjourRecords::txtText(bytes, 9);
    EXPECT_EQ(BonjourRecords::familyFromTxt(oneDigit), 5u);

    // The length bytes are part of the text; a NUL byte does not end it.
    const std::string withNul = txtRecord({"", "model=A"});
    // The empty entry adds only its length byte 0, then come length byte 7 and model=A, nine
    // characters in all that start with a NUL.
    const QString text = txtOf(withNul);
    ASSERT_EQ(text.size(), 9);
    EXPECT_EQ(text.at(0), QChar(0));
    EXPECT_EQ(BonjourRecords::modelFromTxt(text), "A");

    // A null data pointer gives empty text, whatever length is claimed.
    EXPECT_TRUE(BonjourRecords::txtText(nullptr, 20).isEmpty());
}

TEST(BonjourRecords, AddressFromTheFirstFourBytesOfTheRecord)
{
    const unsigned char loopback[] = {127, 0, 0, 1};
    // Six bytes, of which only the first four form the address; the trailing 9 and 9 are ignored.
    const unsigned char wide[] = {10, 200, 0, 255, 9, 9};
    const unsigned char shortRecord[] = {192, 168, 1};

    // The sentinel shows whether a call wrote its output.
    QString address = "unchanged";
    EXPECT_TRUE(BonjourRecords::addressFromRecord(loopback, 4, &address));
    EXPECT_EQ(address, "127.0.0.1");
    // A successful call overwrites the address left by an earlier success.
    EXPECT_TRUE(BonjourRecords::addressFromRecord(wide, sizeof wide, &address));
    EXPECT_EQ(address, "10.200.0.255");

    address = "unchanged";
    // Fewer than four bytes, a zero length and a null pointer all fail.
    EXPECT_FALSE(BonjourRecords::addressFromRecord(shortRecord, sizeof shortRecord, &address));
    EXPECT_FALSE(BonjourRecords::addressFromRecord(loopback, 0, &address));
    EXPECT_FALSE(BonjourRecords::addressFromRecord(nullptr, 4, &address));
    // None of the failing calls touched the output.
    EXPECT_EQ(address, "unchanged");
}

TEST(BonjourRecords, ErrorNames)
{
    struct Case {
        int code;
        const char* name;
    };
    // Every named code from -65538 down to -65568 is listed except -65546. That gap, the
    // neighbours -65537 and -65569, and the unrelated 1 and -1 all fall back to the Unknown name.
    const Case cases[] = {
        {0, "kDNSServiceErr_NoError"},
        {-65538, "kDNSServiceErr_NoSuchName"},
        {-65539, "kDNSServiceErr_NoMemory"},
        {-65540, "kDNSServiceErr_BadParam"},
        {-65541, "kDNSServiceErr_BadReference"},
        {-65542, "kDNSServiceErr_BadState"},
        {-65543, "kDNSServiceErr_BadFlags"},
        {-65544, "kDNSServiceErr_Unsupported"},
        {-65545, "kDNSServiceErr_NotInitialized"},
        {-65547, "kDNSServiceErr_AlreadyRegistered"},
        {-65548, "kDNSServiceErr_NameConflict"},
        {-65549, "kDNSServiceErr_Invalid"},
        {-65550, "kDNSServiceErr_Firewall"},
        {-65551, "kDNSServiceErr_Incompatible"},
        {-65552, "kDNSServiceErr_BadInterfaceIndex"},
        {-65553, "kDNSServiceErr_Refused"},
        {-65554, "kDNSServiceErr_NoSuchRecord"},
        {-65555, "kDNSServiceErr_NoAuth"},
        {-65556, "kDNSServiceErr_NoSuchKey"},
        {-65557, "kDNSServiceErr_NATTraversal"},
        {-65558, "kDNSServiceErr_DoubleNAT"},
        {-65559, "kDNSServiceErr_BadTime"},
        {-65560, "kDNSServiceErr_BadSig"},
        {-65561, "kDNSServiceErr_BadKey"},
        {-65562, "kDNSServiceErr_Transient"},
        {-65563, "kDNSServiceErr_ServiceNotRunning"},
        {-65564, "kDNSServiceErr_NATPortMappingUnsupported"},
        {-65565, "kDNSServiceErr_NATPortMappingDisabled"},
        {-65566, "kDNSServiceErr_NoRouter"},
        {-65567, "kDNSServiceErr_PollingMode"},
        {-65568, "kDNSServiceErr_Timeout"},
        {-65537, "kDNSServiceErr_Unknown"},
        {-65546, "kDNSServiceErr_Unknown"},
        {-65569, "kDNSServiceErr_Unknown"},
        {1, "kDNSServiceErr_Unknown"},
        {-1, "kDNSServiceErr_Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BonjourRecords::errorName(c.code), QString::fromLatin1(c.name));
    }
}

TEST(SeekmarkExceptions, MessagesAreThePrefixFollowedByTheDetail)
{
    // The text of each derived exception is its fixed prefix, a colon and a space, then the detail
    // as given.
    EXPECT_STREQ(BonjourBrowserInitException("invalid socket descriptor").what(),
                 "Could not initialize the Bonjour browser: invalid socket descriptor");
    EXPECT_STREQ(BonjourBrowserInitException("kDNSServiceErr_ServiceNotRunning").what(),
                 "Could not initialize the Bonjour browser: kDNSServiceErr_ServiceNotRunning");
    // An empty detail still leaves the prefix with its trailing colon and space.
    EXPECT_STREQ(BonjourBrowserInitException("").what(), "Could not initialize the Bonjour browser: ");
    EXPECT_STREQ(BonjourServiceNotInitializedException("no daemon").what(),
                 "The Bonjour service was not initialized: no daemon");
    EXPECT_STREQ(BonjourServiceNotInitializedException("").what(), "The Bonjour service was not initialized: ");
    // The base class adds no prefix of its own.
    EXPECT_STREQ(TavrennaSeekmarkException("plain text").what(), "plain text");
    // The detail is a C string: it ends at its first NUL.
    EXPECT_STREQ(BonjourBrowserInitException(std::string("abc\0def", 7)).what(),
                 "Could not initialize the Bonjour browser: abc");
}

TEST(SeekmarkExceptions, BaseAndStandardCatchesGiveTheSameTextAndCopiesKeepIt)
{
    const std::string expected = "Could not initialize the Bonjour browser: kDNSServiceErr_Unknown";
    // Catching through the project base, std::exception or std::runtime_error reaches the same
    // message, so the derived classes sit below std::runtime_error.
    try {
        throw BonjourBrowserInitException("kDNSServiceErr_Unknown");
    } catch (const TavrennaSeekmarkException& e) {
        // what() returns a char pointer; comparing it with a std::string makes EXPECT_EQ compare
        // the text, not the addresses.
        EXPECT_EQ(e.what(), expected);
        // A copy made through the base type keeps the full prefixed text.
        const TavrennaSeekmarkException copy(e);
        EXPECT_EQ(copy.what(), expected);
    }
    try {
        throw BonjourBrowserInitException("kDNSServiceErr_Unknown");
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), expected);
    }
    try {
        throw BonjourServiceNotInitializedException("x");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The Bonjour service was not initialized: x");
    }
    const BonjourBrowserInitException original("detail");
    // A copy of the derived type reports the same text as the object it was copied from.
    const BonjourBrowserInitException copy(original);
    EXPECT_STREQ(copy.what(), original.what());
}
