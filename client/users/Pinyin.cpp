/*
 * Converts GBK bytes into upper-case pinyin letters for search keys. fromGbk walks the bytes and
 * handles three special rows itself, using rowA2 and rowA6 for two of them. Every other
 * double-byte code is looked up through syllableNumber in the generated Index table and then in
 * the Syllables table. initials and full encode a QString to GBK first and pick the form and the
 * unknown marking.
 */
#include "Pinyin.h"

#include "Gbk.h"

namespace pinyin {

namespace {

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x40, kTrailLast = 0xFE;
// There are 191 trail values per lead byte (0x40..0xFE), which is the row stride of the Index
// table.
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;

bool isAsciiAlnum(uchar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char asciiUpper(uchar c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c); }

// Row A2 from trail A1: small roman numbers i-x, six unassigned codes, 1.-20., (1)-(20), circled 1-10,
// two unassigned codes, parenthesised ideographs 1-10, two unassigned codes, roman numbers I-XII.
const char *rowA2(uchar trail)
{
    static const char *const numbers[] = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
        "13", "14", "15", "16", "17", "18", "19", "20",
    };
    if (trail >= 0xA1 && trail <= 0xAA)
        return numbers[trail - 0xA1];
    if (trail >= 0xB1 && trail <= 0xC4)
        return numbers[trail - 0xB1];
    if (trail >= 0xC5 && trail <= 0xD8)
        return numbers[trail - 0xC5];
    if (trail >= 0xD9 && trail <= 0xE2)
        return numbers[trail - 0xD9];
    if (trail >= 0xE5 && trail <= 0xEE)
        return numbers[trail - 0xE5];
    if (trail >= 0xF1 && trail <= 0xFC)
        return numbers[trail - 0xF1];
    return nullptr;
}

// Row A6: the 24 Greek letters in alphabet order, capitals from A1, small letters from C1.
char rowA6(uchar trail)
{
    static const char greek[] = "ABGDEZETIKLMNXOPRSTUPCPO"; // alpha beta gamma delta ... psi omega
    if (trail >= 0xA1 && trail <= 0xB8)
        return greek[trail - 0xA1];
    if (trail >= 0xC1 && trail <= 0xD8)
        return greek[trail - 0xC1];
    return 0;
}

} // namespace

int syllableNumber(uchar lead, uchar trail)
{
    if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast)
        return 0;
    // The table is laid out row by row by lead byte. For example, lead 0x82, trail 0x41 gives
    // 1*191 + 1 = 192, and the last code 0xFE 0xFE gives 125*191 + 190 = 24065, the table's last
    // slot.
    return table::Index[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
}

const char *syllable(int number)
{
    // Numbers outside 1..SyllableCount, including 0 for "no reading", give an empty string rather
    // than an out-of-range read.
    return (number >= 1 && number <= table::SyllableCount) ? table::Syllables[number] : "";
}

int syllableCount() { return table::SyllableCount; }

QString fromGbk(const QByteArray &gbkText, Form form, bool markUnknown)
{
    QString out;
    // The reserve covers the cut length plus the longest syllable that can overshoot it, since the
    // loop only checks the length between characters.
    out.reserve(qMin(int(gbkText.size()) * 3, MaxLength + 6));
    const auto *p = reinterpret_cast<const uchar *>(gbkText.constData());
    const qsizetype n = gbkText.size();
    for (qsizetype i = 0; i < n && out.size() < MaxLength;) {
        const uchar b = p[i];
        const uchar next = i + 1 < n ? p[i + 1] : 0;
        // A lead byte with a missing or too-small trail is treated as a lone byte and advances by
        // one, so a cut-off final lead byte never reads past the end.
        if (b <= 0x80 || next < 0x40) {
            if (isAsciiAlnum(b))
                out += QLatin1Char(asciiUpper(b));
            ++i;
            continue;
        }
        i += 2;
        switch (b) {
        case 0xA2:
            // Trails of A0 or below in row A2 count as unknown, the same as gaps inside the row.
            if (const char *digits = next > 0xA0 ? rowA2(next) : nullptr)
                out += QLatin1String(digits);
            else if (markUnknown)
                out += QLatin1Char('?');
            break;
        case 0xA3:
            // Full-width ASCII sits 0x80 above plain ASCII in this row; for example, trail 0xC1
            // gives 0x41, the letter A. Other signs are dropped even when markUnknown is set.
            if (next >= 0x80 && isAsciiAlnum(uchar(next - 0x80)))
                out += QLatin1Char(asciiUpper(uchar(next - 0x80)));
            break;
        case 0xA6:
            // Row A6 codes outside the two letter ranges give nothing, never "?".
            if (const char c = rowA6(next))
                out += QLatin1Char(c);
            break;
        default: {
            const int number = syllableNumber(b, next);
            if (number == 0) {
                if (markUnknown)
                    out += QLatin1Char('?');
                break;
            }
            const char *s = table::Syllables[number];
            // Initials take only the first letter of the syllable; the full form appends every
            // letter, upper-cased.
            if (form == Form::Initials) {
                out += QLatin1Char(asciiUpper(uchar(s[0])));
            } else {
                for (; *s; ++s)
                    out += QLatin1Char(asciiUpper(uchar(*s)));
            }
            break;
        }
        }
    }
    // A full syllable appended just before the limit can pass 255 characters, so the result is cut
    // here.
    if (out.size() > MaxLength)
        out.truncate(MaxLength);
    return out;
}

QString initials(const QString &text) { return fromGbk(gbk::encode(text), Form::Initials, true); }

QString full(const QString &text) { return fromGbk(gbk::encode(text), Form::Full, false); }

} // namespace pinyin
