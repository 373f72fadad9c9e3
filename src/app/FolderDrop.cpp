/*
 * Lets a folder box take a dragged folder by filtering the drag events of its line edit. Enter,
 * move and drop pass the same droppedFolder check, so a drag is refused before the button is
 * released, and only the drop sets the text.
 */
#include "app/FolderDrop.h"

#include "base/NameRules.h"
#include "engine/reading/FileRoutines.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

FolderDrop::FolderDrop(QComboBox* box) : QObject(box), box_(box) {
    box->setAcceptDrops(true);
    box->lineEdit()->setAcceptDrops(true);
    box->lineEdit()->installEventFilter(this);
}

std::optional<QString> FolderDrop::droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return std::nullopt;
    QString path = url.toLocalFile();
    // Size above 1 keeps the root itself: "/a//" becomes "/a", but "/" stays.
    while (path.size() > 1 && path.endsWith(PathDelimiter))
        path.chop(1);
    if (!directoryExists(path)) return std::nullopt;
    return path;
}

bool FolderDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasUrls()) return false; // dragged text: the line edit's
    const auto folder = box_->isEnabled() ? droppedFolder(drop->mimeData()) : std::nullopt;
    // Returning true keeps the refused drag from the line edit, which would otherwise handle the
    // URL as text.
    if (!folder) {
        drop->ignore();
        return true;
    }
    if (type == QEvent::Drop) box_->setEditText(*folder);
    drop->acceptProposedAction();
    return true;
}
