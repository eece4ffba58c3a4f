/*
 * Builds the whole licence list once, in the constructor. Each entry of the licenses folder that
 * opens as text becomes one row, with its label in the display role and its full text in the
 * decoration role. QML sees these as role_label and role_value. The rows are sorted with
 * CompareEULA before any is appended.
 */
#include "app/licences/LicensesAgreementModel.h"

#include "app/licences/CompareEULA.h"
#include "app/storage/AppConstants.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <vector>

LicensesAgreementModel::LicensesAgreementModel(QObject* parent) : QStandardItemModel(parent)
{
    setItemRoleNames({{Qt::DisplayRole, "role_label"}, {Qt::DecorationRole, "role_value"}});

    std::vector<QStandardItem*> items;
    const QFileInfoList entries =
        QDir(QStringLiteral("licenses")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        QString label = entry.completeBaseName();
        // Every file whose name contains the maker's name gets the same label, so their only order
        // is the file-name order of the listing.
        if (label.contains(MAKER_NAME, Qt::CaseInsensitive))
            label = MAKER_EULA_LABEL;

        QFile file(entry.filePath());
        // An entry that cannot be opened as a text file, such as a folder, gives no row.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString text = QTextStream(&file).readAll();

        auto* item = new QStandardItem;
        item->setData(label, Qt::DisplayRole);
        item->setData(text, Qt::DecorationRole);
        items.push_back(item);
    }

    // The sort is stable, so rows that CompareEULA ranks as equal keep the listing's QDir::Name
    // order.
    std::stable_sort(items.begin(), items.end(), CompareEULA());
    for (QStandardItem* item : items)
        appendRow(item);
}
