#include "CommonServices.h"
#include "NetChooseForm.h"

#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(NetChoose, ShowsTheStoredKindAndStoresTheChoiceOnlyOnOk)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());

    {
        TfrmNetChoose w; // no value yet: telecom, and the value 0 now exists
        EXPECT_TRUE(w.crbTelecom->isChecked());
        w.crbNetcom->setChecked(true);
        w.reject(); // cancel keeps the stored kind
        EXPECT_EQ(ReadNetType(), 0);
    }
    {
        TfrmNetChoose w;
        w.crbNetcom->setChecked(true);
        w.btnOKClick();
        EXPECT_EQ(ReadNetType(), 1);
    }
    {
        WriteNetType(7); // any non-zero kind selects netcom
        TfrmNetChoose w;
        EXPECT_TRUE(w.crbNetcom->isChecked());
        w.crbTelecom->setChecked(true);
        w.btnOKClick();
        EXPECT_EQ(ReadNetType(), 0);
    }
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
}
