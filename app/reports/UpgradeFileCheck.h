#pragma once

// Checks a projector firmware upgrade file before it is uploaded: a zip
// archive holding, at its top level, "file_info.hdf" and at least one of
// "main.img", "main.img.000" and "main.img.001" (names in any letter case).

#include <QString>

class UpgradeFileCheck {
public:
    // True for an acceptable file; otherwise one error line and false.
    static bool verify(const QString& filePath);
};
