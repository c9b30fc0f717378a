/*
 * Builds a fixed-size dialog for choosing the network kind. The telecom and netcom radio buttons
 * are preselected from ReadNetType, where any nonzero value selects netcom. OK stores the choice
 * with WriteNetType, and Cancel closes the dialog without writing anything.
 */
#include "NetChooseForm.h"

#include "CommonServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmNetChoose::TfrmNetChoose(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmNetChoose"));
    setWindowTitle(QStringLiteral("网络选择"));

    auto *line1 = new QLabel(QStringLiteral("系统判断您当前的网络类型为：  电信"), this);
    auto *line2 = new QLabel(QStringLiteral("您还可以手动选择网络类型"), this);
    crbTelecom = new QRadioButton(QStringLiteral("电信"), this);
    crbTelecom->setObjectName(QStringLiteral("crbTelecom"));
    crbNetcom = new QRadioButton(QStringLiteral("网通"), this);
    crbNetcom->setObjectName(QStringLiteral("crbNetcom"));
    crbDefaultChoose = new QCheckBox(QStringLiteral("下次登录为默认选择的网络"), this);
    crbDefaultChoose->setObjectName(QStringLiteral("crbDefaultChoose"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *radios = new QHBoxLayout;
    radios->addSpacing(16);
    radios->addWidget(crbTelecom);
    radios->addSpacing(24);
    radios->addWidget(crbNetcom);
    radios->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 14);
    root->setSpacing(10);
    root->addWidget(line1);
    root->addWidget(line2);
    root->addLayout(radios);
    root->addWidget(crbDefaultChoose);
    root->addLayout(buttons);

    (ReadNetType() != 0 ? crbNetcom : crbTelecom)->setChecked(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNetChoose::btnOKClick);
    // Cancel only rejects the dialog, so the stored network kind stays as it was.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmNetChoose::btnOKClick()
{
    // Telecom is stored as 0 and anything else as 1, which are the values the constructor reads
    // back to choose its preselection.
    WriteNetType(crbTelecom->isChecked() ? 0 : 1);
    accept();
}
