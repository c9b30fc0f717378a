#pragma once
// The about box: the product and the company's rights lines on a light blue borderless tool window. A
// click on it or losing activation closes it; a closed about box frees itself.
#include <QWidget>

class QLabel;

class TfrmAbout : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QLabel *lbApp = nullptr;
    QLabel *lbCompany = nullptr;
    QLabel *lbCompanyEn = nullptr;

    static QString AppText();
    static QString CompanyText();
    static QString CompanyEnText();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeLabels();
};
