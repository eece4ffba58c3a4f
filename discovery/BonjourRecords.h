#pragma once

// How the DNS-SD locator reads the answers it gets: the device name from a
// resolved host target, the "family" and "model" TXT entries, the address
// record, and the names of the DNS-SD error codes.

#include <QString>

#include <cstdint>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace BonjourRecords {

// The host target without its last seven characters (".local."); empty when
// it has seven characters or fewer, or is null.
QString deviceNameFromHostTarget(const char* hostTarget);

// The raw TXT record as text: exactly `length` bytes as local 8-bit
// characters, the length byte in front of each entry included. Empty for a
// null record.
QString txtText(const unsigned char* txtRecord, uint16_t length);

// The two characters that begin seven characters after the first "family"
// (past the key and its '='), read as an unsigned decimal number; 0 when
// there is no "family" or they are not a number.
quint32 familyFromTxt(const QString& txt);

// The text from six characters after the first "model" (past the key and its
// '=') to the end of the record, cut before the first character of code 9
// (the length byte of a nine-byte entry); empty when there is no "model".
QString modelFromTxt(const QString& txt);

// "a.b.c.d" from the first four bytes of an A record; false (and `address`
// unchanged) when the record is null or shorter than four bytes.
bool addressFromRecord(const void* recordData, uint16_t length, QString* address);

// The name of a DNS-SD error constant ("kDNSServiceErr_NoSuchName"), or
// "kDNSServiceErr_Unknown" for a code that has none.
QString errorName(int code);

} // namespace BonjourRecords
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
