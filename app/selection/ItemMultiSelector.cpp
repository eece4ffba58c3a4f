/*
 * Three-state selection logic for a check-box list over any item model. Every change is a setData
 * on Qt::CheckStateRole of a top-level row and of each of its direct children that carries a check
 * state. Reactions to the source's change signals are dropped while these writes run, then
 * restored, so the header state is recomputed once afterwards rather than once per write.
 * Select-all and clear skip rows whose status roles are non-zero and count the ones they skipped.
 * The selection count treats a checked parent as the number of its checked children, with a
 * minimum of one.
 */
#include "app/selection/ItemMultiSelector.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace {

// A status role read as its enumeration; what cannot be read counts as 0
// (nothing under way).
int statusValue(const QModelIndex& row, int role)
{
    bool ok = false;
    const int value = row.data(role).toInt(&ok);
    // A role that is missing or not numeric counts as 0, which is "not busy".
    return ok ? value : 0;
}

} // namespace

ItemMultiSelector::ItemMultiSelector(QObject* parent) : QObject(parent) {}

int ItemMultiSelector::getSelectAllState() const
{
    return m_selectAllState;
}

int ItemMultiSelector::getSelectionCount() const
{
    if (!m_source)
        return 0;
    int count = 0;
    for (int r = 0; r < m_source->rowCount(); ++r) {
        const QModelIndex row = m_source->index(r, 0);
        // An unchecked row adds nothing, even if some of its children are checked.
        if (!row.isValid() || !row.data(Qt::CheckStateRole).toBool())
            continue;
        int checkedChildren = 0;
        for (int c = 0; c < m_source->rowCount(row); ++c) {
            if (m_source->index(c, 0, row).data(Qt::CheckStateRole).toBool())
                ++checkedChildren;
        }
        // A checked row with 2 of its 3 children checked adds 2; a checked row with no checked
        // children adds 1.
        count += std::max(1, checkedChildren);
    }
    return count;
}

QObject* ItemMultiSelector::getSourceModel() const
{
    return m_source;
}

void ItemMultiSelector::setSourceModel(QObject* model)
{
    // The old source is disconnected first so that its signals no longer reach this object.
    disconnectSource();
    m_source = qobject_cast<QAbstractItemModel*>(model);
    connectSource();
    updateSelectAllStateProperty();
    emit sourceModelChanged();
}

void ItemMultiSelector::clearAllSelection()
{
    // Busy rows keep their state here too, but no busyRowsLeftAsTheyWere signal is sent.
    m_selectAllState = Qt::Unchecked;
    applySelectAllState();
    emit selectAllStateChanged();
}

void ItemMultiSelector::toggleRow(int rowNumber)
{
    if (!hasRows() || rowNumber < 0 || rowNumber >= m_source->rowCount())
        return;
    const QModelIndex row = m_source->index(rowNumber, 0);
    if (!row.isValid())
        return;

    const int current = row.data(Qt::CheckStateRole).toInt();
    // Both partial and checked states clear, and anything else becomes checked; the children
    // follow the parent.
    const int next = (current == Qt::PartiallyChecked || current == Qt::Checked) ? Qt::Unchecked : Qt::Checked;
    disconnectSource();
    m_source->setData(row, next, Qt::CheckStateRole);
    setChildrenState(row, next);
    connectSource();
    updateSelectAllStateProperty();
}

void ItemMultiSelector::toggleSelectAll()
{
    if (!hasRows())
        return;
    // A partial header state becomes checked, because only Checked flips to Unchecked.
    m_selectAllState = m_selectAllState == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    const int leftOut = applySelectAllState();
    emit selectAllStateChanged();
    if (leftOut > 0) {
        const QString text = leftOut == 1
            ? QStringLiteral("1 busy projector stays as it was: select all leaves out projectors whose upgrade or "
                             "interrogation status is still set.")
            : QStringLiteral("%1 busy projectors stay as they were: select all leaves out projectors whose upgrade "
                             "or interrogation status is still set.")
                  .arg(leftOut);
        emit busyRowsLeftAsTheyWere(leftOut, text);
    }
}

void ItemMultiSelector::updateSelectAllStateProperty()
{
    if (m_source) {
        int rows = 0;
        int selected = 0;
        for (int r = 0; r < m_source->rowCount(); ++r) {
            const QModelIndex row = m_source->index(r, 0);
            if (!row.isValid())
                continue;
            ++rows;
            if (isSelected(row))
                ++selected;
        }
        int state = Qt::Unchecked;
        // For example, 3 rows with 2 selected gives PartiallyChecked. With no rows the state stays
        // Unchecked.
        if (rows > 0 && selected == rows)
            state = Qt::Checked;
        else if (selected > 0)
            state = Qt::PartiallyChecked;
        if (state != m_selectAllState) {
            m_selectAllState = state;
            emit selectAllStateChanged();
        }
    }
    emit selectionCountChanged();
}

bool ItemMultiSelector::hasRows() const
{
    return m_source && m_source->rowCount() > 0;
}

bool ItemMultiSelector::isEligibleForSelectAll(const QModelIndex& row) const
{
    return statusValue(row, ROLE_UPGRADE_STATUS) == 0 && statusValue(row, ROLE_INTERROGATOR_STATUS) == 0;
}

bool ItemMultiSelector::isSelected(const QModelIndex& row) const
{
    const QVariant state = row.data(Qt::CheckStateRole);
    // A row without checkable children counts by its own check box; a row
    // with them only when it is fully checked.
    const bool childrenCheckable = m_source->index(0, 0, row).data(Qt::CheckStateRole).isValid();
    if (state.toBool() && !childrenCheckable)
        return true;
    return state.toInt() == Qt::Checked;
}

void ItemMultiSelector::setChildrenState(const QModelIndex& row, int state)
{
    if (!row.isValid() || !m_source->hasChildren(row))
        return;
    for (int c = 0; c < m_source->rowCount(row); ++c) {
        const QModelIndex child = m_source->index(c, 0, row);
        // Children with no check-state value are left untouched.
        if (child.isValid() && child.data(Qt::CheckStateRole).isValid())
            m_source->setData(child, state, Qt::CheckStateRole);
    }
}

int ItemMultiSelector::applySelectAllState()
{
    if (!hasRows())
        return 0;
    int leftOut = 0;
    disconnectSource();
    for (int r = 0; r < m_source->rowCount(); ++r) {
        const QModelIndex row = m_source->index(r, 0);
        if (!row.isValid())
            continue;
        if (!isEligibleForSelectAll(row)) {
            // A busy row counts as left out whenever its state differs from the target, so a
            // partially checked busy row counts in both directions.
            if (row.data(Qt::CheckStateRole).toInt() != m_selectAllState)
                ++leftOut;
            continue;
        }
        m_source->setData(row, m_selectAllState, Qt::CheckStateRole);
        setChildrenState(row, m_selectAllState);
    }
    connectSource();
    emit selectionCountChanged();
    return leftOut;
}

void ItemMultiSelector::connectSource()
{
    // A non-empty list means the source is already connected, which prevents duplicate
    // connections.
    if (!m_source || !m_connections.isEmpty())
        return;
    m_connections << connect(m_source, &QAbstractItemModel::layoutChanged, this,
                             &ItemMultiSelector::updateSelectAllStateProperty)
                  << connect(m_source, &QAbstractItemModel::dataChanged, this,
                             &ItemMultiSelector::updateSelectAllStateProperty)
                  << connect(m_source, &QAbstractItemModel::modelReset, this,
                             &ItemMultiSelector::updateSelectAllStateProperty)
                  << connect(m_source, &QAbstractItemModel::rowsInserted, this,
                             &ItemMultiSelector::updateSelectAllStateProperty)
                  << connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                             &ItemMultiSelector::updateSelectAllStateProperty);
}

void ItemMultiSelector::disconnectSource()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
}
