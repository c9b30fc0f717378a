#pragma once
// Fixtures of the chat tests: a program folder in a temporary directory with a resource library built
// at test time, and a small GIF writer (Qt reads GIF but cannot write it) for animated pictures.
#include "CommonServices.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace chatfixture {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// GIF89a of the frames (all of the first frame's size), `delay` in hundredths of a second, looping.
// Pixels with alpha below 128 are transparent; colours are mapped to a 6x6x6 cube plus greys.
inline QByteArray makeGif(const QList<QImage> &frames, int delay = 10)
{
    QList<QRgb> table;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.append(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; table.size() < 255; ++i)
        table.append(qRgb(8 + i * 6, 8 + i * 6, 8 + i * 6));
    const int transparent = 255;
    table.append(qRgb(255, 0, 255));

    const int w = frames.first().width(), h = frames.first().height();
    QByteArray out("GIF89a");
    auto u16 = [&out](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(w);
    u16(h);
    out.append(char(0xF7)).append(char(0)).append(char(0)); // global table of 256 colours
    for (QRgb c : table)
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QImage &source : frames) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32).scaled(w, h);
        const QImage indexed = argb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
        out.append("\x21\xF9\x04", 3).append(char(0x09)); // dispose to background, transparent index set
        u16(delay);
        out.append(char(transparent)).append(char(0));
        out.append(char(0x2C));
        u16(0);
        u16(0);
        u16(w);
        u16(h);
        out.append(char(0));
        // LZW with 9-bit codes only: a clear code before the table would need a tenth bit.
        out.append(char(8));
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        auto putCode = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 9;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        int sinceClear = 0;
        putCode(256);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (sinceClear == 250) {
                    putCode(256);
                    sinceClear = 0;
                }
                const int index = qAlpha(argb.pixel(x, y)) < 128 ? transparent : indexed.pixelIndex(x, y);
                putCode(index);
                ++sinceClear;
            }
        }
        putCode(257);
        if (bits > 0)
            data.append(char(acc & 0xff));
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

// Two frames of a solid square: first `a`, then `b`.
inline QByteArray twoFrameGif(QColor a, QColor b, int size = 8)
{
    QImage f1(size, size, QImage::Format_ARGB32), f2(size, size, QImage::Format_ARGB32);
    f1.fill(a);
    f2.fill(b);
    return makeGif({f1, f2});
}

// Compiles (alias, bytes) resources into a binary resource file with the rcc of the build.
inline bool buildRcc(const QString &out, const QList<QPair<QString, QByteArray>> &resources)
{
    QTemporaryDir work;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (int i = 0; i < resources.size(); ++i) {
        const QString file = QStringLiteral("r%1.bin").arg(i);
        if (!writeFile(work.filePath(file), resources[i].second))
            return false;
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(resources[i].first, file);
    }
    qrc += QStringLiteral("</qresource></RCC>\n");
    if (!writeFile(work.filePath("res.qrc"), qrc.toUtf8()))
        return false;
    QProcess rcc;
    rcc.start(QStringLiteral(QV_RCC), {"--binary", "-o", out, work.filePath("res.qrc")});
    return rcc.waitForFinished(-1) && rcc.exitStatus() == QProcess::NormalExit && rcc.exitCode() == 0;
}

inline const char *const TemplatePage =
    "<html><head><style type=\"text/css\">\n"
    "body { font-size: 10pt; color: #000000; background-color: #FFFFFF; }\n"
    ".nickrgb { color: #1F5FB8; }\n.red { color: #E0201A; }\n"
    "</style></head><body></body></html>";
inline const char *const EditorPage =
    "<html><head><style type=\"text/css\">body { background-color: #FBEFF7; }</style></head><body></body></html>";

// A program folder with a resource library holding the two pages (unless told otherwise), pointed at
// by ProgramDir() while the object lives.
class ProgramFolder
{
public:
    explicit ProgramFolder(bool withPages = true)
    {
        SetProgramDir(m_dir.path() + QLatin1Char('/'));
        if (withPages)
            m_ok = buildRcc(path("ResModule.rcc"),
                            {{"html/template", TemplatePage}, {"html/editor", EditorPage}});
    }
    ~ProgramFolder() { SetProgramDir(QString()); }
    bool ok() const { return m_ok; }
    QString path(const QString &relative = QString()) const { return m_dir.path() + QLatin1Char('/') + relative; }
    bool put(const QString &relative, const QByteArray &bytes) const { return writeFile(path(relative), bytes); }

private:
    QTemporaryDir m_dir;
    bool m_ok = true;
};

} // namespace chatfixture
