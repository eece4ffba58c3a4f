#pragma once

// The licence texts of the application, one read-only row per file of the
// "licenses" folder in the working directory: the label (file name without
// its last extension, or the maker's EULA label) and the whole text. The
// maker's own agreement comes first, the others follow by label.

#include <QStandardItemModel>

class LicensesAgreementModel : public QStandardItemModel {
    Q_OBJECT

public:
    explicit LicensesAgreementModel(QObject* parent = nullptr);
};
