// Generator of PinyinTable.cpp: the syllable of every GBK double-byte code, one reading per character.
//
//   qv_gen_pinyin_table <pinyin_dict.go> <output PinyinTable.cpp>
//
// The readings come from the Debian package golang-github-mozillazg-go-pinyin-dev (MIT licence), file
// /usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go: one line per code point,
// `0x5F20: "zhāng",`, readings most usual first. Each GBK code is decoded with the program's own codec
// (common/Gbk), so the table indexes exactly the bytes the program produces.
//
// Choosing the reading: the first reading of the data, toneless, ü written v. The 3755 characters of
// GB2312 level 1 are ordered by their usual reading in that standard, so a character there with several
// readings takes the one that keeps that order (长 reads CHANG, 乐 LE, 否 FOU as the standard lists them).
#include "Gbk.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLeadFirst = 0x81, kLeadCount = 126, kTrailFirst = 0x40, kTrailCount = 191;

// Toneless text of one reading: letters a-z only, ü as v; empty when the reading has anything else.
QString toneless(const QString &reading)
{
    static const QHash<QChar, QChar> map = [] {
        QHash<QChar, QChar> m;
        auto add = [&m](const char *from, char to) {
            for (QChar c : QString::fromUtf8(from))
                m.insert(c, QLatin1Char(to));
        };
        add("āáǎà", 'a');
        add("ēéěèêếề", 'e');
        add("īíǐì", 'i');
        add("ōóǒò", 'o');
        add("ūúǔù", 'u');
        add("üǖǘǚǜ", 'v');
        add("ńňǹ", 'n');
        add("ḿ", 'm');
        return m;
    }();
    QString out;
    for (QChar c : reading) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            out += c;
        else if (map.contains(c))
            out += map.value(c);
        else if (c.isMark()) // a combining tone mark (ê̄ and the like)
            continue;
        else
            return {};
    }
    return out.size() <= 6 ? out : QString();
}

// GB2312 sorts ü right after u: lu < lü < luan < lüe.
QString orderKey(const QString &syllable)
{
    QString k = syllable;
    k.replace(QLatin1Char('v'), QLatin1Char('u'));
    return k;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pinyin_dict.go> <PinyinTable.cpp>\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QRegularExpression line(QStringLiteral("^\\s*0x([0-9A-Fa-f]+):\\s*\"([^\"]*)\""));
    QHash<char32_t, QStringList> readings; // code point -> toneless readings, data order, no repeats
    while (!in.atEnd()) {
        const QString text = QString::fromUtf8(in.readLine());
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        const char32_t cp = m.captured(1).toUInt(nullptr, 16);
        QStringList list;
        for (const QString &r : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString t = toneless(r.trimmed());
            if (!t.isEmpty() && !list.contains(t))
                list << t;
        }
        if (!list.isEmpty())
            readings.insert(cp, list);
    }
    if (readings.size() < 20000) {
        std::fprintf(stderr, "%s holds only %d readings: not the expected data\n", argv[1], int(readings.size()));
        return 1;
    }

    // Candidates per code.
    std::vector<QStringList> cand(kLeadCount * kTrailCount);
    for (int l = 0; l < kLeadCount; ++l)
        for (int t = 0; t < kTrailCount; ++t) {
            const int trail = kTrailFirst + t;
            if (trail == 0x7F)
                continue;
            QByteArray bytes;
            bytes.append(char(kLeadFirst + l));
            bytes.append(char(trail));
            const QString s = gbk::decode(bytes);
            const QList<uint> cps = s.toUcs4();
            if (cps.size() != 1 || cps[0] == 0xFFFD)
                continue;
            cand[l * kTrailCount + t] = readings.value(cps[0]);
        }

    std::vector<QString> chosen(cand.size());
    for (size_t i = 0; i < cand.size(); ++i)
        if (!cand[i].isEmpty())
            chosen[i] = cand[i].first();

    // GB2312 level 1: B0A1..D7F9, ordered by reading.
    std::vector<int> level1;
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                break;
            level1.push_back((lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst));
        }
    // Among the readings of each level-1 character, choose the sequence that breaks the standard's order
    // least often between neighbours, then prefers each character's first reading (dynamic programming over
    // the characters in code order).
    constexpr long kBreak = 1000;
    struct Step
    {
        long cost;
        int from;
    };
    std::vector<std::vector<Step>> steps(level1.size());
    for (size_t k = 0; k < level1.size(); ++k) {
        const QStringList &c = cand[level1[k]];
        const int n = int(qMax<qsizetype>(c.size(), 1));
        steps[k].assign(size_t(n), Step{0, -1});
        for (int j = 0; j < n; ++j) {
            const long own = j; // a later reading costs a little
            if (k == 0) {
                steps[k][size_t(j)] = Step{own, -1};
                continue;
            }
            const QStringList &pc = cand[level1[k - 1]];
            Step best{LONG_MAX, -1};
            for (size_t i = 0; i < steps[k - 1].size(); ++i) {
                const bool broken = !c.isEmpty() && !pc.isEmpty() && orderKey(c[j]) < orderKey(pc[int(i)]);
                const long cost = steps[k - 1][i].cost + own + (broken ? kBreak : 0);
                if (cost < best.cost)
                    best = Step{cost, int(i)};
            }
            steps[k][size_t(j)] = best;
        }
    }
    int polyChanged = 0, outOfOrder = 0;
    {
        int j = 0;
        for (size_t i = 1; i < steps.back().size(); ++i)
            if (steps.back()[i].cost < steps.back()[size_t(j)].cost)
                j = int(i);
        for (size_t k = level1.size(); k-- > 0;) {
            const QStringList &c = cand[level1[k]];
            if (!c.isEmpty()) {
                if (c[j] != chosen[level1[k]])
                    ++polyChanged;
                chosen[level1[k]] = c[j];
            }
            j = steps[k][size_t(j)].from;
        }
        QString previous;
        for (int code : level1) {
            if (chosen[code].isEmpty())
                continue;
            if (orderKey(chosen[code]) < previous)
                ++outOfOrder;
            previous = orderKey(chosen[code]);
        }
    }

    // Syllable list: alphabetical, the ü syllables (written with v) at the end.
    QSet<QString> set;
    for (const QString &s : chosen)
        if (!s.isEmpty())
            set.insert(s);
    QStringList syllables(set.begin(), set.end());
    std::sort(syllables.begin(), syllables.end(), [](const QString &a, const QString &b) {
        const bool av = a.contains(QLatin1Char('v')), bv = b.contains(QLatin1Char('v'));
        return av != bv ? bv : a < b;
    });
    QHash<QString, int> number;
    for (int i = 0; i < syllables.size(); ++i)
        number.insert(syllables[i], i + 1);

    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    QTextStream os(&out);
    os << "// Generated by client/users/GenPinyinTable.cpp (target qv_regen_pinyin_table); do not edit.\n"
          "// Readings: Debian package golang-github-mozillazg-go-pinyin-dev, pinyin_dict.go (MIT licence,\n"
          "// Copyright 2016 mozillazg), one reading per character, toneless, v for u-umlaut.\n"
          "#include \"Pinyin.h\"\n\nnamespace pinyin::table {\n\n";
    os << "const int SyllableCount = " << syllables.size() << ";\n\n";
    os << "// Numbered from 1; entry 0 is the empty syllable.\nconst char Syllables[][7] = {\n    \"\",";
    for (int i = 0; i < syllables.size(); ++i)
        os << ((i % 12 == 11) ? "\n    " : " ") << '"' << syllables[i] << "\",";
    os << "\n};\n\n";
    int withReading = 0;
    os << "// (lead - 0x81) * 191 + (trail - 0x40) -> syllable number, 0 for none.\n"
          "const quint16 Index[" << kLeadCount * kTrailCount << "] = {";
    for (size_t i = 0; i < chosen.size(); ++i) {
        const int n = chosen[i].isEmpty() ? 0 : number.value(chosen[i]);
        withReading += n != 0;
        os << ((i % 20 == 0) ? "\n    " : " ") << n << ',';
    }
    os << "\n};\n\n} // namespace pinyin::table\n";
    os.flush();
    std::printf("%d syllables, %d codes with a reading, %d level-1 readings taken from the standard's order, "
                "%d level-1 characters still out of order\n",
                int(syllables.size()), withReading, polyChanged, outOfOrder);
    return 0;
}
