#pragma once

#include "engine/FolderTree.h"

#include <QAbstractItemModel>
#include <QFont>

// Shows an engine tree in a tree view: text, glyph and bold come from the nodes, so a
// million entries cost no widget items. The model owns the tree it shows.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);

    const FolderTree& tree() const { return tree_; }
    // Shows another tree in place of the one shown: the views start afresh.
    void setTree(FolderTree&& tree);
    NodeId nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(NodeId node) const;

    void setGlyph(NodeId node, int glyph);
    void nodeChanged(NodeId node);
    // The header line: what the last run examined in this tree.
    void setSummary(const QString& text);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    FolderTree tree_;
    QString summary_;
};
