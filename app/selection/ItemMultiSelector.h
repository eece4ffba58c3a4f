#pragma once

// Drives the check boxes of the projector list: checks or clears every row at
// once, toggles one row and keeps the three-state header (selectAllState:
// 0 unchecked, 1 partially, 2 checked) in step with the rows. Works on any
// item model that keeps check states in Qt::CheckStateRole, on column 0 of the
// top-level rows and their direct children; every write goes through the
// model's setData. Select-all leaves out rows busy with an upgrade or an
// interrogation, and says how many of them it left as they were.

#include <QAbstractItemModel>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class ItemMultiSelector : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectAllState READ getSelectAllState NOTIFY selectAllStateChanged)
    Q_PROPERTY(int selectionCount READ getSelectionCount NOTIFY selectionCountChanged)
    Q_PROPERTY(QObject* sourceModel READ getSourceModel WRITE setSourceModel NOTIFY sourceModelChanged)

public:
    // The source model's roles that tell whether a row is busy.
    static constexpr int ROLE_UPGRADE_STATUS = 271;
    static constexpr int ROLE_INTERROGATOR_STATUS = 274;

    explicit ItemMultiSelector(QObject* parent = nullptr);

    int getSelectAllState() const;
    // Checked rows, each counted as the larger of 1 and its checked children.
    int getSelectionCount() const;
    QObject* getSourceModel() const;
    void setSourceModel(QObject* model);

signals:
    void selectAllStateChanged();
    void selectionCountChanged();
    void sourceModelChanged();
    // Select-all left count busy rows checked or unchecked against what it
    // set; text tells the operator how many and why.
    void busyRowsLeftAsTheyWere(int count, QString text);

public slots:
    void clearAllSelection();
    void toggleRow(int rowNumber);
    void toggleSelectAll();
    void updateSelectAllStateProperty();

private:
    bool hasRows() const;
    bool isEligibleForSelectAll(const QModelIndex& row) const;
    bool isSelected(const QModelIndex& row) const;
    void setChildrenState(const QModelIndex& row, int state);
    // Sets every row that is not busy to the header's state; returns how
    // many busy rows it left in another state.
    int applySelectAllState();
    void connectSource();
    void disconnectSource();

    int m_selectAllState = Qt::Unchecked;
    // Not owned; cleared when the model goes away.
    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
};
