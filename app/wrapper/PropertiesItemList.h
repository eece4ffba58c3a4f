#pragma once

// The test-pattern list as it travels between the application's objects: a
// std::vector of the device library's PropertiesItem, known to Qt's meta-type
// system under the name "std::vector<PropertiesItem>" so that it can pass
// through queued signals and QVariant.

#include "dravo/dispatch/DravoTypes.h"

#include <QMetaType>

#include <vector>

using Tavrenna::DravoDevice::PropertiesItem;

Q_DECLARE_METATYPE(std::vector<PropertiesItem>)
