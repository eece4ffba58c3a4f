#pragma once

// The test-pattern table as the projector list sees it: the description and
// thumbnail of a pattern by its ID, and the lists the projectors report.

#include "app/wrapper/PropertiesItemList.h"

#include <QString>
#include <QUrl>

#include <vector>

class ITestPatternModel {
public:
    // A default value (empty text, empty URL) means no such pattern is known.
    struct TestPatternDetails {
        QString description;
        QUrl filePath;
    };

    virtual ~ITestPatternModel() = default;
    virtual TestPatternDetails getDetails(int patternID) = 0;
    // Whether the table knows patternID. Quiet for an unknown one, unlike
    // getDetails: a projector may report its pattern before its list.
    virtual bool hasPattern(int patternID) = 0;
    virtual void updateTestPatternList(QString IPAddress, std::vector<PropertiesItem> list) = 0;
};
