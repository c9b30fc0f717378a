#pragma once
// The picture area of a video slot whose holder is on the air while no audio/video engine draws his
// picture there: a stage with a microphone, his name and the slot's state.
#include <QString>
#include <QWidget>

class TOnMicView : public QWidget
{
public:
    explicit TOnMicView(QWidget *parent = nullptr);

    void SetShown(const QString &name, const QString &state, bool own);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_state;
    bool m_own = false;
};
