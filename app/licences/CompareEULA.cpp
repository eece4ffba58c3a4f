/*
 * Compares two licence rows by the labels in their display role. A label that contains the maker's
 * name goes ahead of every other label, and the rest fall into case-insensitive order.
 */
#include "app/licences/CompareEULA.h"

#include "app/storage/AppConstants.h"

#include <QStandardItem>

namespace {

bool namesMaker(const QString& label)
{
    return label.contains(MAKER_NAME, Qt::CaseInsensitive);
}

} // namespace

bool CompareEULA::operator()(const QStandardItem* a, const QStandardItem* b) const
{
    const QString labelA = a->data(Qt::DisplayRole).toString();
    const QString labelB = b->data(Qt::DisplayRole).toString();
    const bool makerA = namesMaker(labelA);
    const bool makerB = namesMaker(labelB);
    // Two maker rows compare false both ways, so they rank as equal, and a non-maker row never
    // goes before a maker row.
    if (makerA || makerB)
        return makerA && !makerB;
    return QString::compare(labelA, labelB, Qt::CaseInsensitive) < 0;
}
