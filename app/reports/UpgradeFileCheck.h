#pragma once

// Checks a projector firmware upgrade file before it is uploaded: a regular
// file (never a pipe, device or folder, which could block the reader or make
// no sense), then a zip archive holding, at its top level, "file_info.hdf"
// and at least one of "main.img", "main.img.000" and "main.img.001" (names in
// any letter case). The file's name travels in the upload's form header, so a
// name holding what that header cannot carry as it is (a double quote, a
// backslash, a line break) is refused before the file is opened.
//
// The check reads the archive's whole directory, which takes time in its
// number of entries: a file the operator names is checked on a pool task,
// not on the GUI thread (UIController::checkUpgradeFile).

#include <QString>

class UpgradeFileCheck {
public:
    // True for an acceptable file; otherwise one error line and false. The
    // file is named by a path or a file URL (see FileAddress).
    static bool verify(const QString& address);
    // The same; failure (when given) receives the reason, for the operator.
    static bool verify(const QString& address, QString* failure);
    // Why a file of this name cannot be uploaded (" cannot be uploaded: its
    // name holds a double quote (\")"), to follow the name; empty when it can.
    static QString nameRefusal(const QString& fileName);
};
