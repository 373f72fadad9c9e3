#include "app/FolderTreeModel.h"

#include "app/Glyphs.h"
#include "base/FileNames.h"

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::setTree(FolderTree&& tree) {
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

NodeId FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : NoNode;
}

QModelIndex FolderTreeModel::indexOf(NodeId node) const {
    if (node == NoNode || node >= tree_.size()) return {};
    return createIndex(static_cast<int>(tree_.row(node)), 0, static_cast<quintptr>(node));
}

void FolderTreeModel::setGlyph(NodeId node, int glyph) {
    tree_.setGlyph(node, static_cast<std::uint8_t>(glyph));
    nodeChanged(node);
}

void FolderTreeModel::nodeChanged(NodeId node) {
    const QModelIndex i = indexOf(node);
    Q_EMIT dataChanged(i, i);
}

void FolderTreeModel::setSummary(const QString& text) {
    summary_ = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

QVariant FolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return summary_;
    return {};
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row == 0 && !tree_.empty() ? createIndex(0, 0, quintptr{0}) : QModelIndex();
    const NodeId p = nodeOf(parent);
    if (static_cast<std::uint32_t>(row) >= tree_.childCount(p)) return {};
    return createIndex(row, 0,
                       static_cast<quintptr>(tree_.child(p, static_cast<std::uint32_t>(row))));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& index) const {
    const NodeId n = nodeOf(index);
    if (n == NoNode) return {};
    return indexOf(tree_.parent(n));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return tree_.empty() ? 0 : 1;
    if (parent.column() != 0) return 0;
    return static_cast<int>(tree_.childCount(nodeOf(parent)));
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId n = nodeOf(index);
    if (n == NoNode) return {};
    switch (role) {
    case Qt::DisplayRole:
        return FileNames::displayName(tree_.text(n)); // as the log shows it, on one line
    case Qt::DecorationRole:
        return Glyphs::treeGlyph(tree_.glyph(n), tree_.holdsFinding(n));
    case Qt::ToolTipRole: // the whole name, which the view may cut in the middle
        return FileNames::displayName(tree_.text(n)) +
               (tree_.holdsFinding(n) ? QStringLiteral("\nHolds a difference") : QString());
    case Qt::AccessibleDescriptionRole:
        if (tree_.holdsFinding(n)) return QStringLiteral("Holds a difference");
        return {};
    case Qt::FontRole:
        if (tree_.bold(n)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
