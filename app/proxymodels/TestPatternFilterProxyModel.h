#pragma once

// The test patterns the scene offers for selection: the rows of the
// test-pattern model whose pattern ID is below 100.

#include <QSortFilterProxyModel>

class TestPatternFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // The test-pattern model's role of the pattern ID.
    static constexpr int ROLE_PATTERN_ID = Qt::UserRole;
    static constexpr int FIRST_HIDDEN_PATTERN_ID = 100;

    explicit TestPatternFilterProxyModel(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
