#pragma once
// A message box that runs no event loop of its own.
#include <QMessageBox>
#include <QString>

class QWidget;

// Shows a message box with "确定" and returns at once: application-modal like exec(), but without an event
// loop of its own, so it may be opened from inside an engine callback. The box deletes itself when closed.
void ShowBoxWithoutLoop(QMessageBox::Icon icon, const QString &caption, const QString &text, QWidget *parent);
