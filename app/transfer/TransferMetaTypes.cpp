/*
 * Registers the two types once per process: the static's initializer runs a single time, even when
 * first calls come from several threads at once.
 */
#include "app/transfer/TransferMetaTypes.h"

#include "app/transfer/DravoDownloader.h"

#include <QMetaType>
#include <QNetworkReply>

namespace TransferMetaTypes {

void registerOnce()
{
    static const bool registered = [] {
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        qRegisterMetaType<DravoDownloader*>("DravoDownloader*");
        return true;
    }();
    (void)registered;
}

} // namespace TransferMetaTypes
