// The one test of whether an address is a demonstration row's.

#include "app/addresses/DemonstrationAddress.h"

const QString DemonstrationAddress::PREFIX = QStringLiteral("255.255.255");

bool DemonstrationAddress::matches(const QString& address)
{
    return address.startsWith(PREFIX);
}
