#include "app/transfer/DemonstrationAddress.h"

#include "app/devicelist/DeviceListModel.h"

bool DemonstrationAddress::matches(const QString& address)
{
    // The same test the device list uses to give a row a demonstration projector.
    return address.startsWith(DeviceListModel::DEMO_PREFIX);
}
