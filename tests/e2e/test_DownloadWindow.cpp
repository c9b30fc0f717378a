// The update window's own rules: the gauge, the speed and the close question.
#include "DowmloadForm.h"
#include "E2eSupport.h"
#include "LoginPackets.h"
#include "UpdateSignature.h"

#include <QFile>
#include <QTemporaryDir>

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

TEST(DownloadWindow, GaugeUsesThousandsAndStaysInRange)
{
    struct Case { qint64 received, total; int gauge; };
    const Case cases[] = {{1250000, 2500000, 50}, {0, 2500000, 0}, {2500000, 2500000, 100}, {999, 2500000, 0},
                          {500, 800, 62}, {900, 0, 0}, {5000, 1000, 100}};
    for (const Case &c : cases)
        EXPECT_EQ(DownloadGauge(c.received, c.total), c.gauge) << c.received << "/" << c.total;
}

TEST(DownloadWindow, ProgressSpeedAndTheCloseQuestion)
{
    QTemporaryDir noComponents; // no service: the events are played by the test
    TfrmDownload w(nullptr, noComponents.path());
    auto send = [&](TDownloadMessage m, qint64 v) {
        TDownloadEvent e(m, 0, v);
        QCoreApplication::sendEvent(&w, &e);
    };
    send(WM_DOWNLOAD_START, 2500000);
    EXPECT_EQ(w.lblSize->text(), QStringLiteral("2500"));
    EXPECT_TRUE(w.tmr.isActive());
    send(WM_DOWNLOAD_PROGRESS, 1250000);
    EXPECT_EQ(w.Gauge->value(), 50);
    EXPECT_EQ(w.lblProgress->text(), QStringLiteral("50% 正在下载"));
    QMetaObject::invokeMethod(&w.tmr, "timeout");
    send(WM_DOWNLOAD_PROGRESS, 1550000);
    QMetaObject::invokeMethod(&w.tmr, "timeout");
    EXPECT_EQ(w.lblSpeed->text(), QStringLiteral("300"));

    // Closing before the download is complete asks first; No keeps the window open.
    e2e::BoxWatcher boxes;
    boxes.answer = [](const QString &, const QString &) { return QMessageBox::No; };
    w.show();
    w.close();
    // Without the component the showing itself reports the download error.
    EXPECT_EQ(boxes.seen, (QStringList{QStringLiteral("Error|下载错误，请稍后再试！"),
                                       QStringLiteral("提示|正在下载更新程序，您确定要退出？")}));
    EXPECT_TRUE(w.isVisible());
    boxes.answer = [](const QString &, const QString &) { return QMessageBox::Yes; };
    w.close();
    EXPECT_FALSE(w.isVisible());
}

// The downloaded program runs only when its signature covers the version offered and that version is
// newer than the own one: an older signed program offered again is refused.
TEST(DownloadWindow, OnlyANewerVersionSignedAsThatVersionIsAccepted)
{
    QTemporaryDir keys;
    ASSERT_TRUE(updatesig::EnsureKeyPair(keys.path(), nullptr));
    QFile pub(updatesig::PublicKeyFile(keys.path()));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    const QByteArray key = pub.readAll();
    const QByteArray program("#!/bin/sh\necho update\n");
    const quint32 v260 = loginpkt::PackVersion(2, 6, 0, 0), v270 = loginpkt::PackVersion(2, 7, 0, 0),
                  v280 = loginpkt::PackVersion(2, 8, 0, 0);
    const QString priv = updatesig::PrivateKeyFile(keys.path());
    const struct
    {
        const char *what;
        quint32 own, offered, signedAs;
        bool accepted;
    } cases[] = {
        {"newer, signed as offered", v260, v270, v270, true},
        {"newer, signed as another version", v260, v280, v270, false},
        {"older program offered again", v270, v260, v260, false},
        {"the own version", v270, v270, v270, false},
    };
    for (const auto &c : cases) {
        const QByteArray sig = updatesig::SignOffer(c.signedAs, program, priv);
        ASSERT_EQ(sig.size(), updatesig::SignatureSize) << c.what;
        EXPECT_EQ(TfrmDownload::OfferAccepted(c.own, c.offered, program, sig, key), c.accepted) << c.what;
    }
    // A signature of the bare program is not an offer.
    EXPECT_FALSE(TfrmDownload::OfferAccepted(v260, v270, program, updatesig::Sign(program, priv), key));
}
