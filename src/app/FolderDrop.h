#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QComboBox;
class QMimeData;

// A folder box takes a folder dragged onto it from a file manager: one local folder,
// its trailing delimiters dropped. Text dragged along stays the line edit's business.
class FolderDrop : public QObject {
public:
    explicit FolderDrop(QComboBox* box);

    // The one local folder that a drag carries, or nothing.
    static std::optional<QString> droppedFolder(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* box_;
};
