#pragma once

#include "engine/FolderTree.h"

#include <QAbstractItemModel>
#include <QFont>

// Shows an engine tree in a tree view: text, glyph and bold come from the nodes, so a
// million entries cost no widget items.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(FolderTree& tree, QObject* parent = nullptr);

    FolderTree& tree() { return tree_; }
    NodeId nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(NodeId node) const;

    // The tree is about to be rebuilt / has been rebuilt.
    void beginRebuild() { beginResetModel(); }
    void endRebuild() { endResetModel(); }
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
    FolderTree& tree_;
    QString summary_;
};
