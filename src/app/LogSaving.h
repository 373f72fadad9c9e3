#pragma once

class QPlainTextEdit;
class QWidget;

// "Save log..." of the log's context menu: asks where (a file dialog), then writes the
// log as it stands, time stamps included, as UTF-8 text with one line per entry. Raises
// "Cannot create file ..." for the caller's error box. False when cancelled.
bool saveLog(QWidget* window, const QPlainTextEdit& log);
