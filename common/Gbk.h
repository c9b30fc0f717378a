#pragma once
// The one owner of the GBK code page. Inside the program text is QString; GBK bytes exist only at the
// boundaries (files, packets, engine records and arguments). Every byte rule counts GBK bytes and never
// splits a double-byte character.
#include <QByteArray>
#include <QString>

namespace gbk {

// Text to GBK bytes. A character GBK cannot represent becomes '?'.
QByteArray encode(const QString &text);
// GBK bytes to text. A broken sequence decodes to U+FFFD; never fails.
QString decode(const QByteArray &bytes);
// GBK bytes up to (not including) the first NUL, or all of them.
QString decodeZ(const char *data, int maxLen);

// True for a byte that starts a double-byte GBK character.
inline bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The longest prefix of at most maxBytes bytes that does not split a double-byte character.
QByteArray cut(const QByteArray &bytes, int maxBytes);
// encode() then cut().
QByteArray encodeCut(const QString &text, int maxBytes);
// Text cut so that its GBK form has at most maxBytes bytes.
QString cutText(const QString &text, int maxBytes);
// Number of bytes of the GBK form.
int byteLength(const QString &text);

} // namespace gbk
