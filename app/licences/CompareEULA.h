#pragma once

// Orders the rows of the licence texts: rows whose label names the maker come
// first (among themselves in their given order), then the others by label
// without regard to case. A strict weak ordering, meant for a stable sort.

class QStandardItem;

class CompareEULA {
public:
    virtual ~CompareEULA() = default;
    // True when a goes before b; reads both labels from the display role.
    bool operator()(const QStandardItem* a, const QStandardItem* b) const;
};
