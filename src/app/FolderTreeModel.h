#pragma once

#include "app/Glyphs.h"
#include "engine/run/Finding.h"
#include "engine/trees/FolderTree.h"

#include <QAbstractItemModel>
#include <QFont>
#include <unordered_map>
#include <vector>

// Shows an engine tree in a tree view: text, glyph and bold come from the nodes, so a
// million entries cost no widget items. The model owns the tree it shows.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // side: the folder's number, for the words of an entry without a match.
    explicit FolderTreeModel(int side = 1, QObject* parent = nullptr);

    const FolderTree& tree() const { return tree_; }
    // Shows another tree in place of the one shown: the views start afresh.
    void setTree(FolderTree&& tree);
    NodeId nodeOf(const QModelIndex& index) const;
    // An invalid index for a node that the model does not show.
    QModelIndex indexOf(NodeId node) const;

    void setGlyph(NodeId node, int glyph);
    void nodeChanged(NodeId node);
    // The kind of finding that an entry of this tree is; the first kind given stays.
    void markFinding(NodeId node, Finding::Kind kind);
    // The kind of finding an entry is, if it is one.
    const Finding::Kind* findingKind(NodeId node) const;
    // Why an entry stands apart from one that looks like it: its own mark, and a line for
    // its tooltip that names the other. The first remark given stays.
    void markRemark(NodeId node, Glyphs::Badge badge, const QString& text);
    // Shows only the entries that are or hold a finding (the views start afresh).
    void setOnlyFindings(bool only);
    bool onlyFindings() const { return onlyFindings_; }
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
    bool shown(NodeId node) const;
    // The children shown while only findings are: made when a folder is first asked for.
    const std::vector<NodeId>& shownChildren(NodeId parent) const;
    QString description(NodeId node) const;
    QString longDescription(NodeId node) const;

    int side_;
    FolderTree tree_;
    QString summary_;
    std::unordered_map<NodeId, Finding::Kind> marks_; // as many as the findings
    struct Remark {
        Glyphs::Badge badge;
        QString text;
    };
    std::unordered_map<NodeId, Remark> remarks_; // notes and kind mismatches
    bool onlyFindings_ = false;
    mutable std::unordered_map<NodeId, std::vector<NodeId>> shownChildren_;
};
