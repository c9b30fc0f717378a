// The update signature check: any key file, signature file and program are read without harm, and the
// check keeps its promise: a program signed for a version passes for that version only, and a change to
// the program, the version or the signature fails it.
#include "FuzzSupport.h"

#include "UpdateSignature.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *gKeys = nullptr;
QByteArray gPublicPem;
QString gPrivateFile;

QByteArray flipped(QByteArray b, size_t at, uint8_t mask)
{
    if (!b.isEmpty() && mask != 0)
        b[qsizetype(at % size_t(b.size()))] = char(b.at(qsizetype(at % size_t(b.size()))) ^ mask);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gKeys = new QTemporaryDir;
    QString error;
    if (!updatesig::EnsureKeyPair(gKeys->path(), &error)) {
        std::fprintf(stderr, "cannot make a key pair: %s\n", qPrintable(error));
        std::abort();
    }
    QFile pub(updatesig::PublicKeyFile(gKeys->path()));
    pub.open(QIODevice::ReadOnly);
    gPublicPem = pub.readAll();
    gPrivateFile = updatesig::PrivateKeyFile(gKeys->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const quint32 version = fdp.ConsumeIntegral<quint32>();
    const QByteArray signature = qvfuzz::bytes(fdp, 80);
    const QByteArray pem = qvfuzz::bytes(fdp, 400);
    const size_t at = fdp.ConsumeIntegral<size_t>();
    const uint8_t mask = fdp.ConsumeIntegral<uint8_t>();
    const QByteArray program = qvfuzz::remainingBytes(fdp);

    // Files as they were downloaded: whatever they hold, the check answers.
    updatesig::VerifyOffer(version, program, signature, pem);
    updatesig::Verify(program, signature, pem);
    // A key file that starts as ours and was changed.
    const QByteArray changedPem = flipped(gPublicPem, at, mask);
    updatesig::VerifyOffer(version, program, signature, changedPem);

    // A program signed for its version passes, for that version only.
    const QByteArray good = updatesig::SignOffer(version, program, gPrivateFile);
    QV_FUZZ_CHECK(good.size() == updatesig::SignatureSize, "an offer is signed");
    QV_FUZZ_CHECK(updatesig::VerifyOffer(version, program, good, gPublicPem), "a signed offer passes");
    QV_FUZZ_CHECK(!updatesig::Verify(program, good, gPublicPem), "an offer's signature does not pass for the bare program");
    QV_FUZZ_CHECK(!updatesig::VerifyOffer(version + 1 + (mask & 7), program, good, gPublicPem),
                  "an offer's signature does not pass for another version");
    if (mask != 0) {
        QV_FUZZ_CHECK(!updatesig::VerifyOffer(version, flipped(program, at, mask), good, gPublicPem) || program.isEmpty(),
                      "a changed program fails");
        QV_FUZZ_CHECK(!updatesig::VerifyOffer(version, program, flipped(good, at, mask), gPublicPem),
                      "a changed signature fails");
    }
    QV_FUZZ_CHECK(!updatesig::VerifyOffer(version, program + char(mask), good, gPublicPem), "a longer program fails");
    QV_FUZZ_CHECK(!updatesig::VerifyOffer(version, program, good.left(updatesig::SignatureSize - 1), gPublicPem));
    QV_FUZZ_CHECK(!updatesig::VerifyOffer(version, program, good, QByteArray()), "no key, no pass");
    return 0;
}
