#pragma once
// Helpers shared by the fuzz targets: a check that stops the run with a message (libFuzzer then keeps the
// input as a crash), and texts and byte strings taken from the fuzzer's data.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input; a failure aborts, which libFuzzer reports with the input.
#define QV_FUZZ_CHECK(cond, ...)                                                                               \
    do {                                                                                                       \
        if (!(cond)) {                                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                      \
            qvfuzz::explain(__VA_ARGS__);                                                                      \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (0)

namespace qvfuzz {

inline void explain() {}
inline void explain(const char *what) { std::fprintf(stderr, "  %s\n", what); }
inline void explain(const QString &what) { std::fprintf(stderr, "  %s\n", what.toUtf8().constData()); }
// A property and the value it failed for.
inline void explain(const char *what, const QString &value)
{
    std::fprintf(stderr, "  %s: \"%s\"\n", what, value.toUtf8().constData());
}

inline QByteArray bytes(FuzzedDataProvider &fdp, size_t maxLen)
{
    const std::string s = fdp.ConsumeRandomLengthString(maxLen);
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline QByteArray remainingBytes(FuzzedDataProvider &fdp)
{
    const std::string s = fdp.ConsumeRemainingBytesAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A text of any code units (lone surrogates and NUL included), as another program might send it.
inline QString anyText(FuzzedDataProvider &fdp, size_t maxChars)
{
    const std::string s = fdp.ConsumeRandomLengthString(maxChars * 2);
    return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size() / 2));
}

// A text of whole characters (UTF-8 read leniently), as a user might type it.
inline QString typedText(FuzzedDataProvider &fdp, size_t maxBytes)
{
    const std::string s = fdp.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A text drawn from a small alphabet of ASCII letters, digits, Chinese characters and the given extra
// characters, so that names and keys collide and repeat often enough to matter.
inline QString alphabetText(FuzzedDataProvider &fdp, size_t maxChars, const QString &extra = QString())
{
    static const QString base = QStringLiteral("abcAB01_ 中文房间");
    const QString alphabet = base + extra;
    const size_t n = fdp.ConsumeIntegralInRange<size_t>(0, maxChars);
    QString out;
    for (size_t i = 0; i < n && fdp.remaining_bytes() > 0; ++i)
        out += alphabet.at(fdp.ConsumeIntegralInRange<int>(0, int(alphabet.size()) - 1));
    return out;
}

} // namespace qvfuzz
