/*
 * A QML-facing proxy that sorts and filters its source by role names rather than role numbers.
 * Names are stored as given and turned into role numbers only after the QML component is complete,
 * when the source has been assigned; after that, each setter resolves its name at once. Filtering
 * goes through the overridden filterAcceptsRow, which reads the base class's regular expression.
 * Dynamic sorting and filtering are off, so rows are reordered or refiltered only when a setter or
 * sort() runs. count() is announced on row insertion, removal and reset.
 */
#include "app/proxymodels/SortFilterProxyModel.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QRegExp>

SortFilterProxyModel::SortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Sorting only moves rows, so it sends no count notification; only these three signals change
    // the count.
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortFilterProxyModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortFilterProxyModel::countChanged);
    // A new source (or a reset of it) changes the count without row signals.
    connect(this, &QAbstractItemModel::modelReset, this, &SortFilterProxyModel::countChanged);
    setDynamicSortFilter(false);
}

int SortFilterProxyModel::count() const
{
    return rowCount();
}

QObject* SortFilterProxyModel::source() const
{
    return sourceModel();
}

void SortFilterProxyModel::setSource(QObject* source)
{
    setSourceModel(qobject_cast<QAbstractItemModel*>(source));
}

QByteArray SortFilterProxyModel::sortRole() const
{
    return m_sortRoleName;
}

void SortFilterProxyModel::setSortRole(const QByteArray& name)
{
    if (m_sortRoleName == name)
        return;
    // Before completion the name is only stored; componentComplete resolves it once the source's
    // roles are known.
    m_sortRoleName = name;
    if (m_complete)
        applySortRole();
}

void SortFilterProxyModel::setSortOrder(Qt::SortOrder order)
{
    // Sorting column 0 also makes sortColumn() non-negative, which applySortRole needs before it
    // re-sorts.
    sort(0, order);
}

QByteArray SortFilterProxyModel::filterRole() const
{
    return m_filterRoleName;
}

void SortFilterProxyModel::setFilterRole(const QByteArray& name)
{
    if (m_filterRoleName == name)
        return;
    m_filterRoleName = name;
    if (m_complete)
        QSortFilterProxyModel::setFilterRole(roleNumber(name));
}

QStringList SortFilterProxyModel::filterRoles() const
{
    return m_filterRoleNames;
}

void SortFilterProxyModel::setFilterRoles(const QStringList& names)
{
    if (m_filterRoleNames == names)
        return;
    m_filterRoleNames = names;
    // The role list is read directly by filterAcceptsRow, so it is never resolved at completion,
    // and rows are refiltered straight away.
    invalidateFilter();
}

QString SortFilterProxyModel::filterString() const
{
    return filterRegExp().pattern();
}

void SortFilterProxyModel::setFilterString(const QString& pattern)
{
    const QRegExp current = filterRegExp();
    // Only the pattern changes: case sensitivity and syntax carry over, and setting the expression
    // refilters.
    setFilterRegExp(QRegExp(pattern, current.caseSensitivity(), current.patternSyntax()));
}

SortFilterProxyModel::FilterSyntax SortFilterProxyModel::filterSyntax() const
{
    return static_cast<FilterSyntax>(filterRegExp().patternSyntax());
}

void SortFilterProxyModel::setFilterSyntax(FilterSyntax syntax)
{
    const QRegExp current = filterRegExp();
    setFilterRegExp(
        QRegExp(current.pattern(), current.caseSensitivity(), static_cast<QRegExp::PatternSyntax>(syntax)));
}

QJSValue SortFilterProxyModel::get(int index) const
{
    QJSEngine* engine = qmlEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue object = engine->newObject();
    // An index outside 0..count()-1 returns an object with no properties rather than undefined.
    if (index >= 0 && index < count()) {
        const QModelIndex row = this->index(index, 0);
        const QHash<int, QByteArray> roles = roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            object.setProperty(QString::fromUtf8(it.value()), data(row, it.key()).toString());
    }
    return object;
}

int SortFilterProxyModel::find(const QString& value) const
{
    // This is a linear scan over column 0, so with duplicate display texts the first proxy row
    // wins.
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row, 0), Qt::DisplayRole).toString() == value)
            return row;
    }
    return -1;
}

QHash<int, QByteArray> SortFilterProxyModel::roleNames() const
{
    if (QAbstractItemModel* model = sourceModel())
        return model->roleNames();
    return {};
}

void SortFilterProxyModel::classBegin() {}

void SortFilterProxyModel::componentComplete()
{
    m_complete = true;
    if (!m_sortRoleName.isEmpty())
        applySortRole();
    if (!m_filterRoleName.isEmpty())
        QSortFilterProxyModel::setFilterRole(roleNumber(m_filterRoleName));
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QRegExp expression = filterRegExp();
    // An empty pattern accepts every row without reading any role.
    if (expression.isEmpty())
        return true;

    QAbstractItemModel* model = sourceModel();
    const QModelIndex sourceIndex = model->index(sourceRow, 0, sourceParent);
    if (m_filterRoleName.isEmpty() && !m_filterRoleNames.isEmpty()) {
        for (const QString& name : m_filterRoleNames) {
            const int role = roleNumber(name.toUtf8());
            if (role >= 0 && model->data(sourceIndex, role).toString().contains(expression))
                return true;
        }
        return false;
    }
    // With neither filterRole nor filterRoles set, the row is kept if any of the source's roles
    // matches.
    if (m_filterRoleName.isEmpty()) {
        const QHash<int, QByteArray> roles = roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            if (model->data(sourceIndex, it.key()).toString().contains(expression))
                return true;
        }
        return false;
    }
    if (!sourceIndex.isValid())
        return true;
    return model->data(sourceIndex, roleNumber(m_filterRoleName)).toString().contains(expression);
}

int SortFilterProxyModel::roleNumber(const QByteArray& name) const
{
    const QHash<int, QByteArray> roles = roleNames();
    // This is a linear search over the source's current role hash; -1 means no role has this name.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

void SortFilterProxyModel::applySortRole()
{
    QSortFilterProxyModel::setSortRole(roleNumber(m_sortRoleName));
    // Without dynamic sorting a new role only orders the rows once they are
    // sorted again.
    if (sortColumn() >= 0)
        sort(sortColumn(), QSortFilterProxyModel::sortOrder());
}
