#pragma once
// Small pictures of the room's strips and of the video slots' buttons, drawn in code so that they need no
// files, and the flat tool button that carries them.
#include <QColor>
#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace roomicons {

// A 16 x 16 picture in `ink`: "flower", "gift", "close", "menu", "mic", "speaker", "speaker_off", "zoom",
// "video", "video_off", "capture". An unknown name gives an empty picture.
QIcon StripIcon(const char *what, const QColor &ink);
// A flat tool button with a component name, a hint and a picture.
QToolButton *StripButton(QWidget *parent, const char *name, const QString &hint, const QIcon &icon);

} // namespace roomicons
