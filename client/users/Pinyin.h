#pragma once
// Mandarin pinyin of GBK text, for type-ahead search over Chinese nicknames.
//
// The conversion walks the GBK bytes from the left. A byte of 0x80 or less, or a byte followed by a byte
// below 0x40 (or by the end), is a single character: letters and digits are kept upper-cased, anything
// else is dropped. Otherwise two bytes form a double-byte character:
//   - row A2 (numbers): trails above A0 give the digits of the enclosed or roman number;
//   - row A3 (full-width ASCII): the ASCII letter or digit, upper-cased; other signs give nothing;
//   - row A6 (Greek): the first letter of the Greek letter's name (alpha A, beta B, gamma G, ...);
//   - any other row: the syllable of the character (upper-cased), whole or its first letter.
// A character without a reading (an A2 trail without a number, a code without a syllable) gives "?"
// when `markUnknown` is set and nothing otherwise. The result is cut to 255 characters.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace pinyin {

enum class Form { Initials, Full };

constexpr int MaxLength = 255;

QString fromGbk(const QByteArray &gbkText, Form form, bool markUnknown);

// The two forms the search collection stores: initials with "?" marks, full syllables without.
QString initials(const QString &text); // "张三\t12345" -> "ZS12345"
QString full(const QString &text);     // "张三\t12345" -> "ZHANGSAN12345"

// Syllable number of a double-byte code from the table (0: none, also for a code outside the table).
int syllableNumber(uchar lead, uchar trail);
// Lower-case toneless syllable 1..syllableCount(); empty for any other number.
const char *syllable(int number);
int syllableCount();

namespace table {
// Generated (PinyinTable.cpp).
extern const int SyllableCount;
extern const char Syllables[][7];
extern const quint16 Index[126 * 191];
} // namespace table

} // namespace pinyin
