/*
 * Pure helpers that turn the raw answers of the DNS-SD callbacks into text and numbers. None of
 * them keeps state, and none fails: for null, short or keyless input each returns an empty or zero
 * value. The TXT helpers search the whole record as one string, so txtText runs first and its
 * result is passed to familyFromTxt and modelFromTxt.
 */
#include "discovery/BonjourRecords.h"

#include <cstring>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace BonjourRecords {

namespace {
// Length of the ".local." suffix that ends a host target in the local domain.
constexpr int LOCAL_DOMAIN_SUFFIX_LENGTH = 7;
} // namespace

QString deviceNameFromHostTarget(const char* hostTarget)
{
    if (!hostTarget)
        return QString();
    QString name = QString::fromUtf8(hostTarget);
    // chop() drops the last seven characters whatever they are, and leaves an empty string when
    // there are fewer: "printer.local." (14 characters) becomes "printer".
    name.chop(LOCAL_DOMAIN_SUFFIX_LENGTH);
    return name;
}

QString txtText(const unsigned char* txtRecord, uint16_t length)
{
    if (!txtRecord || length == 0)
        return QString();
    // The explicit length is used because a TXT record has no terminator and its length bytes can
    // take any value, zero included.
    return QString::fromLocal8Bit(reinterpret_cast<const char*>(txtRecord), length);
}

quint32 familyFromTxt(const QString& txt)
{
    const int at = txt.indexOf(QLatin1String("family"));
    if (at < 0)
        return 0;
    // mid() stops at the end of the text: "family=7" as the last entry gives "7".
    bool ok = false;
    // Offset 7 skips "family" and its '='; two characters are read, so "family=12" gives 12 and
    // "family=123" is cut to "12".
    const uint family = txt.mid(at + 7, 2).toUInt(&ok);
    return ok ? family : 0;
}

QString modelFromTxt(const QString& txt)
{
    const int at = txt.indexOf(QLatin1String("model"));
    if (at < 0)
        return QString();
    // Offset 6 skips "model" and its '='; the rest of the record follows, so later entries are
    // removed only by the cut below.
    QString model = txt.mid(at + 6);
    const int tab = model.indexOf(QChar(9));
    if (tab >= 0)
        model.truncate(tab);
    return model;
}

bool addressFromRecord(const void* recordData, uint16_t length, QString* address)
{
    // The output pointer is checked too, so a null one gives false rather than a write through
    // null.
    if (!recordData || length < 4 || !address)
        return false;
    // Only the first four bytes are read; any further bytes of the record are ignored.
    const auto* bytes = static_cast<const unsigned char*>(recordData);
    *address = QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
    return true;
}

QString errorName(int code)
{
    // Codes are compared as plain ints, so any value outside the listed cases, positive ones
    // included, falls to the default name.
    switch (code) {
    case 0: return QStringLiteral("kDNSServiceErr_NoError");
    case -65538: return QStringLiteral("kDNSServiceErr_NoSuchName");
    case -65539: return QStringLiteral("kDNSServiceErr_NoMemory");
    case -65540: return QStringLiteral("kDNSServiceErr_BadParam");
    case -65541: return QStringLiteral("kDNSServiceErr_BadReference");
    case -65542: return QStringLiteral("kDNSServiceErr_BadState");
    case -65543: return QStringLiteral("kDNSServiceErr_BadFlags");
    case -65544: return QStringLiteral("kDNSServiceErr_Unsupported");
    case -65545: return QStringLiteral("kDNSServiceErr_NotInitialized");
    case -65547: return QStringLiteral("kDNSServiceErr_AlreadyRegistered");
    case -65548: return QStringLiteral("kDNSServiceErr_NameConflict");
    case -65549: return QStringLiteral("kDNSServiceErr_Invalid");
    case -65550: return QStringLiteral("kDNSServiceErr_Firewall");
    case -65551: return QStringLiteral("kDNSServiceErr_Incompatible");
    case -65552: return QStringLiteral("kDNSServiceErr_BadInterfaceIndex");
    case -65553: return QStringLiteral("kDNSServiceErr_Refused");
    case -65554: return QStringLiteral("kDNSServiceErr_NoSuchRecord");
    case -65555: return QStringLiteral("kDNSServiceErr_NoAuth");
    case -65556: return QStringLiteral("kDNSServiceErr_NoSuchKey");
    case -65557: return QStringLiteral("kDNSServiceErr_NATTraversal");
    case -65558: return QStringLiteral("kDNSServiceErr_DoubleNAT");
    case -65559: return QStringLiteral("kDNSServiceErr_BadTime");
    case -65560: return QStringLiteral("kDNSServiceErr_BadSig");
    case -65561: return QStringLiteral("kDNSServiceErr_BadKey");
    case -65562: return QStringLiteral("kDNSServiceErr_Transient");
    case -65563: return QStringLiteral("kDNSServiceErr_ServiceNotRunning");
    case -65564: return QStringLiteral("kDNSServiceErr_NATPortMappingUnsupported");
    case -65565: return QStringLiteral("kDNSServiceErr_NATPortMappingDisabled");
    case -65566: return QStringLiteral("kDNSServiceErr_NoRouter");
    case -65567: return QStringLiteral("kDNSServiceErr_PollingMode");
    case -65568: return QStringLiteral("kDNSServiceErr_Timeout");
    default: return QStringLiteral("kDNSServiceErr_Unknown");
    }
}

} // namespace BonjourRecords
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
