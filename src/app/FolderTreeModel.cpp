/*
 * Presents one FolderTree to Qt's item views as a single column whose one top row is node 0. Each
 * index carries its node number as internal id, so data and parent get from an index to the tree
 * directly. With onlyFindings_ set, rows are positions in the filtered lists of shownChildren_,
 * built on first use; otherwise they are the tree's own rows. Findings and remarks are kept beside
 * the tree by node number, and changes to them reach the views through nodeChanged.
 */
#include "app/FolderTreeModel.h"

#include "app/Glyphs.h"
#include "base/FileNames.h"
#include "engine/fields/FieldKinds.h"

#include <algorithm>

namespace {

// The kinds that break out of the switch share the NotExamined badge. A new kind without a case of
// its own gets the Field badge, and description words it through FieldKinds.
Glyphs::Badge badgeOf(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::FileDiffers:
        return Glyphs::Badge::Differs;
    case Finding::Kind::FileHasNoMatch:
    case Finding::Kind::FolderHasNoMatch:
        return Glyphs::Badge::NoMatch;
    case Finding::Kind::FileChanged:
        return Glyphs::Badge::Changed;
    case Finding::Kind::FolderCannotBeRead:
    case Finding::Kind::FileCannotBeRead:
    case Finding::Kind::FileDisappeared:
    case Finding::Kind::FolderDisappeared:
    case Finding::Kind::FieldNotGiven:
        break;
    default: // a field beyond the contents
        return Glyphs::Badge::Field;
    }
    return Glyphs::Badge::NotExamined;
}

} // namespace

FolderTreeModel::FolderTreeModel(int side, QObject* parent)
    : QAbstractItemModel(parent), side_(side) {}

void FolderTreeModel::setTree(FolderTree&& tree) {
    beginResetModel();
    tree_ = std::move(tree);
    // These maps are keyed by node number, so entries left from the old tree would mark unrelated
    // nodes of the new one.
    marks_.clear();
    remarks_.clear();
    shownChildren_.clear();
    endResetModel();
}

void FolderTreeModel::setOnlyFindings(bool only) {
    // A reset makes views drop their selection and expanded state, so none is done when nothing
    // changes.
    if (only == onlyFindings_) return;
    beginResetModel();
    onlyFindings_ = only;
    shownChildren_.clear();
    endResetModel();
}

NodeId FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : NoNode;
}

bool FolderTreeModel::shown(NodeId node) const {
    // The root passes even without findings, so a filtered tree that is not empty still has its
    // top row.
    return !onlyFindings_ || tree_.bold(node) || tree_.holdsFinding(node) ||
           tree_.parent(node) == NoNode;
}

const std::vector<NodeId>& FolderTreeModel::shownChildren(NodeId parent) const {
    // A list is filled only when its entry is new, and an empty one counts as filled. It then
    // stays as built until shownChildren_ is cleared, whatever becomes of the flags that shown
    // reads.
    auto [it, made] = shownChildren_.try_emplace(parent);
    if (made)
        for (std::uint32_t i = 0; i < tree_.childCount(parent); ++i)
            if (const NodeId c = tree_.child(parent, i); shown(c)) it->second.push_back(c);
    return it->second;
}

QModelIndex FolderTreeModel::indexOf(NodeId node) const {
    if (node == NoNode || node >= tree_.size() || !shown(node)) return {};
    const NodeId p = tree_.parent(node);
    if (!onlyFindings_ || p == NoNode)
        return createIndex(static_cast<int>(tree_.row(node)), 0, static_cast<quintptr>(node));
    if (!shown(p)) return {};
    // Siblings are contiguous, so the shown ones stay in ascending order.
    const std::vector<NodeId>& rows = shownChildren(p);
    // With siblings 4 to 8 of which 5 and 8 are shown, rows is {5, 8} and node 8 gets row 1, not
    // its tree row 4.
    const auto at = std::lower_bound(rows.begin(), rows.end(), node);
    return createIndex(static_cast<int>(at - rows.begin()), 0, static_cast<quintptr>(node));
}

void FolderTreeModel::setGlyph(NodeId node, int glyph) {
    // The glyph is kept in eight bits, so it must lie in 0 to 255: 256 would be stored as 0.
    tree_.setGlyph(node, static_cast<std::uint8_t>(glyph));
    nodeChanged(node);
}

void FolderTreeModel::nodeChanged(NodeId node) {
    const QModelIndex i = indexOf(node);
    // A node hidden by the filter has no index, and so nothing to repaint.
    if (i.isValid()) Q_EMIT dataChanged(i, i);
}

void FolderTreeModel::markFinding(NodeId node, Finding::Kind kind) {
    if (node == NoNode || node >= tree_.size()) return;
    // The first kind marked for a node stays; a later one is dropped without a signal.
    if (marks_.try_emplace(node, kind).second) nodeChanged(node);
}

void FolderTreeModel::markRemark(NodeId node, Glyphs::Badge badge, const QString& text) {
    if (node == NoNode || node >= tree_.size()) return;
    if (remarks_.try_emplace(node, Remark{badge, text}).second) nodeChanged(node);
}

const Finding::Kind* FolderTreeModel::findingKind(NodeId node) const {
    const auto it = marks_.find(node);
    // The pointer leads into marks_, so it must not be kept across setTree.
    return it == marks_.end() ? nullptr : &it->second;
}

void FolderTreeModel::setSummary(const QString& text) {
    summary_ = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

QVariant FolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole))
        return summary_;
    return {};
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row == 0 && !tree_.empty() ? createIndex(0, 0, quintptr{0}) : QModelIndex();
    const NodeId p = nodeOf(parent);
    // This check must come before the child lookup, which has no bounds check of its own here. In
    // filtered mode it also builds the list that the lookup then reads.
    if (row >= rowCount(parent)) return {};
    const NodeId child = onlyFindings_ ? shownChildren(p)[static_cast<std::size_t>(row)]
                                       : tree_.child(p, static_cast<std::uint32_t>(row));
    return createIndex(row, 0, static_cast<quintptr>(child));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& index) const {
    const NodeId n = nodeOf(index);
    if (n == NoNode) return {};
    // Going through indexOf gives the parent its row under the current filter. The root's parent
    // is NoNode, which becomes the invalid index that Qt expects above the top row.
    return indexOf(tree_.parent(n));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return tree_.empty() ? 0 : 1;
    if (parent.column() != 0) return 0;
    const NodeId p = nodeOf(parent);
    return static_cast<int>(onlyFindings_ ? shownChildren(p).size() : tree_.childCount(p));
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    // Asking rowCount respects the filter: a folder whose children are all hidden offers nothing
    // to expand.
    return rowCount(parent) > 0;
}

// What an entry is, in words for a tooltip and for assistive tools; empty for an entry
// that neither is nor holds a finding.
QString FolderTreeModel::description(NodeId n) const {
    // A node's own finding goes before what it holds, so a marked folder with findings below it is
    // described by its mark.
    if (const Finding::Kind* kind = findingKind(n)) {
        switch (*kind) {
        case Finding::Kind::FileDiffers:
            return QStringLiteral("Differs in content");
        case Finding::Kind::FileHasNoMatch:
        case Finding::Kind::FolderHasNoMatch:
            // The match is missing on the other side: side 1 names folder 2, and side 2 names
            // folder 1.
            return QStringLiteral("No match in folder %1").arg(side_ == 1 ? 2 : 1);
        case Finding::Kind::FolderCannotBeRead:
        case Finding::Kind::FileCannotBeRead:
            return QStringLiteral("Could not be read");
        case Finding::Kind::FileChanged:
            return QStringLiteral("Changed during the comparison");
        case Finding::Kind::FileDisappeared:
        case Finding::Kind::FolderDisappeared:
            return QStringLiteral("Disappeared during the comparison");
        case Finding::Kind::FieldNotGiven:
            return QStringLiteral("Could not be read");
        default:
            return QStringLiteral("Differs in ") + FieldKinds::words(*kind);
        }
    }
    if (tree_.holdsFinding(n)) return QStringLiteral("Holds a difference");
    return {};
}

// The finding, then the remark, a line each.
QString FolderTreeModel::longDescription(NodeId n) const {
    QStringList lines;
    if (const QString what = description(n); !what.isEmpty()) lines << what;
    if (const auto it = remarks_.find(n); it != remarks_.end()) lines << it->second.text;
    // With neither part the result is empty, which data tests for to leave out the extra tooltip
    // lines.
    return lines.join(u'\n');
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId n = nodeOf(index);
    if (n == NoNode) return {};
    switch (role) {
    case Qt::DisplayRole:
        return FileNames::displayName(tree_.text(n)); // as the log shows it, on one line
    case Qt::DecorationRole:
        // A remark's badge wins over the finding's, as there is room for one; the tooltip still
        // gives both texts.
        if (const auto it = remarks_.find(n); it != remarks_.end())
            return Glyphs::findingGlyph(tree_.glyph(n), it->second.badge);
        if (const Finding::Kind* kind = findingKind(n))
            return Glyphs::findingGlyph(tree_.glyph(n), badgeOf(*kind));
        return Glyphs::treeGlyph(tree_.glyph(n), tree_.holdsFinding(n));
    case Qt::ToolTipRole: { // the whole name, which the view may cut in the middle
        const QString what = longDescription(n);
        return FileNames::displayName(tree_.text(n)) + (what.isEmpty() ? QString() : u'\n' + what);
    }
    case Qt::AccessibleDescriptionRole: {
        const QString what = longDescription(n);
        // An invalid QVariant tells Qt that there is no description, where an empty string would
        // count as a value.
        return what.isEmpty() ? QVariant() : QVariant(what);
    }
    case Qt::FontRole:
        // Bold comes from the tree's own flag, not from marks_, so markFinding alone does not
        // change the font.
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
