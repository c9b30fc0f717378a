#include "BoxWithoutLoop.h"

void ShowBoxWithoutLoop(QMessageBox::Icon icon, const QString &caption, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText); // the room service's words (a reason for being sent out, say)
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal); // as modal as exec() made it, without its loop
    box->show();
}
