// Where the user's files go: the portable and the packaged program folder, two users of one machine, and the
// first start of an installed client after a portable one.
#include "CommonServices.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "UserData.h"
#include "UserDataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

using testsupport::EnvGuard;


bool put(const QString &path, const QByteArray &data)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::writeAll(path, data);
}

// A used portable program folder: installation data beside the user's files.
void fillPortable(const QString &dir)
{
    ASSERT_TRUE(put(dir + "/ResModule.rcc", "rcc"));
    ASSERT_TRUE(put(dir + "/Users/10001/Config.dat", "[user]\r\nisp=1\r\n"));
    ASSERT_TRUE(put(dir + "/Users/10001/capture/100011.bmp", "BM"));
    ASSERT_TRUE(put(dir + "/lastlogin.dat", "[lastuser]\r\nuserid=10001\r\n"));
    ASSERT_TRUE(put(dir + "/Reply.dat", "[Auto]\r\n1=hi\r\n"));
    ASSERT_TRUE(put(dir + "/AVSet.ini", "[AVSet]\r\nVideoDrvIndex=1\r\n"));
    ASSERT_TRUE(put(dir + "/Log/3-5.log", "old log"));
}

QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

TEST(UserDataFolder, PortableOnlyWhenTheProgramFolderIsWritableUnpackagedAndHoldsTheUsersFiles)
{
    QTemporaryDir program, standard;
    ASSERT_TRUE(program.isValid() && standard.isValid());
    const QString p = program.path() + '/';
    const QString s = standard.path() + '/';
    struct Case
    {
        const char *what;
        QStringList files; // created in the program folder
        bool portable;
    };
    const Case cases[] = {
        {"fresh folder", {}, false},
        {"installation data only", {"ResModule.rcc", "WebUrl.ini"}, false},
        {"accounts", {"Users/10001/Config.dat"}, true},
        {"last account", {"lastlogin.dat"}, true},
        {"replies", {"Reply.dat"}, true},
        {"camera choice", {"AVSet.ini"}, true},
        {"logs", {"Log/1-1.log"}, true},
        {"accounts in a packaged folder", {"Users/10001/Config.dat", userdata::PackagedMarker}, false},
    };
    for (const Case &c : cases) {
        QDir(p).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(p));
        for (const QString &f : c.files)
            ASSERT_TRUE(put(p + f, "x"));
        EXPECT_EQ(userdata::ChooseDataFolder(p, s), c.portable ? p : s) << c.what;
        EXPECT_EQ(userdata::ChooseDataFolder(program.path(), standard.path()), c.portable ? p : s) << c.what << " (no slashes)";
    }

    // A folder this user may not write is an installed one, whatever it holds (root may write anything).
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_TRUE(userdata::PackagedProgramFolder(p));
        EXPECT_EQ(userdata::ChooseDataFolder(p, s), s);
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(UserDataFolder, EachUserOfAnInstalledClientHasHisOwnFolder)
{
    QTemporaryDir installed, homeA, homeB;
    ASSERT_TRUE(installed.isValid() && homeA.isValid() && homeB.isValid());
    ASSERT_TRUE(put(installed.path() + "/" + userdata::PackagedMarker, "packaged"));
    const EnvGuard xdg("XDG_DATA_HOME", std::nullopt);

    QString folderA, folderB;
    {
        const EnvGuard home("HOME", homeA.path().toLocal8Bit());
        folderA = userdata::ChooseDataFolder(installed.path(), userdata::StandardDataFolder());
    }
    {
        const EnvGuard home("HOME", homeB.path().toLocal8Bit());
        folderB = userdata::ChooseDataFolder(installed.path(), userdata::StandardDataFolder());
    }
    EXPECT_EQ(folderA, homeA.path() + "/.local/share/Quilvane/");
    EXPECT_EQ(folderB, homeB.path() + "/.local/share/Quilvane/");

    // A relative XDG_DATA_HOME is not valid and is ignored; an absolute one is taken.
    const EnvGuard home("HOME", homeA.path().toLocal8Bit());
    {
        const EnvGuard rel("XDG_DATA_HOME", QByteArray("relative/share"));
        EXPECT_EQ(userdata::StandardDataFolder(), homeA.path() + "/.local/share/Quilvane/");
    }
    {
        const EnvGuard abs("XDG_DATA_HOME", (homeB.path() + "/data").toLocal8Bit());
        EXPECT_EQ(userdata::StandardDataFolder(), homeB.path() + "/data/Quilvane/");
    }
}

TEST(UserDataFolder, ImportCopiesTheUsersFilesWholeAndNeverIntoAFolderInUse)
{
    QTemporaryDir portable, data;
    ASSERT_TRUE(portable.isValid() && data.isValid());
    fillPortable(portable.path());
    const QStringList before = filesUnder(portable.path());
    const QString target = data.path() + "/Quilvane";

    QString error;
    const QStringList copied = userdata::ImportUserFiles(portable.path(), target, &error);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_EQ(copied, (QStringList{"Users", "lastlogin.dat", "Reply.dat", "AVSet.ini"}));
    // The user's files, byte for byte; no logs, no installation data, nothing half written.
    EXPECT_EQ(filesUnder(target), (QStringList{"AVSet.ini", "Reply.dat", "Users/10001/Config.dat",
                                               "Users/10001/capture/100011.bmp", "lastlogin.dat"}));
    for (const QString &f : filesUnder(target))
        EXPECT_EQ(testsupport::readAll(target + "/" + f), testsupport::readAll(portable.path() + "/" + f)) << qPrintable(f);
    // The portable folder keeps everything.
    EXPECT_EQ(filesUnder(portable.path()), before);

    // The data folder is in use now: a second import changes nothing in it.
    ASSERT_TRUE(testsupport::writeAll(target + "/lastlogin.dat", "[lastuser]\r\nuserid=10002\r\n"));
    QFile::remove(target + "/Reply.dat");
    EXPECT_TRUE(userdata::ImportUserFiles(portable.path(), target).isEmpty());
    EXPECT_FALSE(QFile::exists(target + "/Reply.dat"));
    EXPECT_EQ(testsupport::readAll(target + "/lastlogin.dat"), QByteArray("[lastuser]\r\nuserid=10002\r\n"));

    // Nothing to take, or the same folder: nothing happens.
    QTemporaryDir empty, other;
    EXPECT_TRUE(userdata::ImportUserFiles(empty.path(), other.path()).isEmpty());
    EXPECT_TRUE(filesUnder(other.path()).isEmpty());
    EXPECT_TRUE(userdata::ImportUserFiles(portable.path(), portable.path() + "/").isEmpty());
}

TEST(UserDataFolder, FirstInstalledStartFindsThePortableFilesOnce)
{
    QTemporaryDir portable, installed, share;
    ASSERT_TRUE(portable.isValid() && installed.isValid() && share.isValid());
    const EnvGuard xdg("XDG_DATA_HOME", share.path().toLocal8Bit());
    fillPortable(portable.path());
    ASSERT_TRUE(put(installed.path() + "/" + userdata::PackagedMarker, "packaged"));

    // A portable start uses its own folder and remembers it.
    SetProgramDir(portable.path());
    SetUserDataDir(QString());
    EXPECT_EQ(UserDataDir(), portable.path() + "/");
    EXPECT_TRUE(PrepareUserDataDir().isEmpty());
    EXPECT_EQ(IniFile(UserSettingsFile()).readString("ChatRoom", "PortableFolder"), portable.path() + "/");

    // The installed one, in the user's standard folder, copies them at its first start ...
    const QString standard = userdata::StandardDataFolder();
    SetProgramDir(installed.path());
    SetUserDataDir(standard);
    EXPECT_EQ(UserDataDir(), standard);
    EXPECT_TRUE(PrepareUserDataDir().contains("copied"));
    EXPECT_EQ(testsupport::readAll(standard + "Users/10001/Config.dat"), QByteArray("[user]\r\nisp=1\r\n"));
    EXPECT_EQ(IniFile(standard + "lastlogin.dat").readString("lastuser", "userid"), QStringLiteral("10001"));

    // ... and never again: what the user changed since stays.
    IniFile(standard + "lastlogin.dat").writeString("lastuser", "userid", "10003");
    EXPECT_TRUE(PrepareUserDataDir().isEmpty());
    EXPECT_EQ(IniFile(standard + "lastlogin.dat").readString("lastuser", "userid"), QStringLiteral("10003"));

    SetProgramDir(QString());
    SetUserDataDir(QString());
}

TEST(UserDataFolder, LogsGoToTheUsersFolder)
{
    QTemporaryDir installed, data;
    ASSERT_TRUE(installed.isValid() && data.isValid());
    SetProgramDir(installed.path());
    SetUserDataDir(data.path());
    WriteLog(QStringLiteral("a line"));
    EXPECT_TRUE(filesUnder(installed.path()).isEmpty());
    EXPECT_EQ(filesUnder(data.path()), QStringList{LogFileName(QDate::currentDate())});
    SetProgramDir(QString());
    SetUserDataDir(QString());
}
