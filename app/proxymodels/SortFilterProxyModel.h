#pragma once

// A sorting and filtering view of any item model for the QML scene, set up by
// role names: `sortRole` and `filterRole` name roles of the source, and
// `filterString` is matched (as a regular expression, wildcard or fixed text)
// against that role, or against the roles `filterRoles` names, or against
// every role when neither is set. The
// view does not re-sort or re-filter by itself when the source's data change.

#include <QByteArray>
#include <QJSValue>
#include <QQmlParserStatus>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

class SortFilterProxyModel : public QSortFilterProxyModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject* source READ source WRITE setSource)
    Q_PROPERTY(QByteArray sortRole READ sortRole WRITE setSortRole)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(QByteArray filterRole READ filterRole WRITE setFilterRole)
    Q_PROPERTY(QStringList filterRoles READ filterRoles WRITE setFilterRoles)
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString)
    Q_PROPERTY(FilterSyntax filterSyntax READ filterSyntax WRITE setFilterSyntax)

public:
    // The pattern syntaxes, numbered as QRegExp numbers them.
    enum FilterSyntax { RegExp = 0, Wildcard = 1, FixedString = 2 };
    Q_ENUM(FilterSyntax)

    explicit SortFilterProxyModel(QObject* parent = nullptr);

    int count() const;
    QObject* source() const;
    void setSource(QObject* source);
    QByteArray sortRole() const;
    void setSortRole(const QByteArray& name);
    void setSortOrder(Qt::SortOrder order);
    QByteArray filterRole() const;
    void setFilterRole(const QByteArray& name);
    QStringList filterRoles() const;
    void setFilterRoles(const QStringList& names);
    QString filterString() const;
    void setFilterString(const QString& pattern);
    FilterSyntax filterSyntax() const;
    void setFilterSyntax(FilterSyntax syntax);

    // A script object with one property per role name holding the text of
    // that role of proxy row `index`; empty for a row outside the view.
    // Undefined for a model that was not made by a QML engine.
    Q_INVOKABLE QJSValue get(int index) const;
    // The proxy row whose display text equals value, or -1.
    Q_INVOKABLE int find(const QString& value) const;

    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override;
    void componentComplete() override;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int roleNumber(const QByteArray& name) const;
    void applySortRole();

    bool m_complete = false;
    QByteArray m_sortRoleName;
    QByteArray m_filterRoleName;
    QStringList m_filterRoleNames;
};
