/*
 * Rows whose ID is 100 or above are hidden; an ID that cannot be read as a number gives 0 and
 * stays shown.
 */
#include "app/proxymodels/TestPatternFilterProxyModel.h"

TestPatternFilterProxyModel::TestPatternFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool TestPatternFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    return sourceModel()->data(row, ROLE_PATTERN_ID).toInt() < FIRST_HIDDEN_PATTERN_ID;
}
