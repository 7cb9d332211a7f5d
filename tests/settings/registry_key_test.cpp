// CRegistryKey over its settings file: result codes, the string limit on the
// GBK form, and files that are damaged, hand-edited or not files at all.
#include "settings/registry_key.h"

#include "full_disk.h"
#include "settings/profile.h"
#include "settings/store_format.h"
#include "store_fixture.h"

#include <QBuffer>

#include <random>
#include <sys/mount.h>
#include <sys/stat.h>

namespace velkor {
namespace {

using namespace std::string_literals;
using RegistryKeyTest = StoreFixture;

TEST_F(RegistryKeyTest, ValuesSurviveClosingAndReopening) {
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        EXPECT_EQ(key.SetDword("undonum", -1), ERROR_SUCCESS);
        EXPECT_EQ(key.SetDword("autospace1", 40), ERROR_SUCCESS);
        EXPECT_EQ(key.SetString("stackseg", "栈段 \"x\"\\y"), ERROR_SUCCESS);
    }
    EXPECT_EQ(storedDword("undonum"), -1); // 4294967295 as the unsigned count it stands for
    EXPECT_EQ(storedDword("autospace1"), 40);
    EXPECT_EQ(storedString("stackseg"), "栈段 \"x\"\\y");
}

// Two keys open at once (two windows of the program, say): each one's values
// reach the store, whoever closes last.
TEST_F(RegistryKeyTest, KeysOpenAtOnceKeepEachOthersValues) {
    CRegistryKey first, second;
    ASSERT_EQ(first.Open(), ERROR_SUCCESS);
    ASSERT_EQ(second.Open(), ERROR_SUCCESS);
    first.SetDword("hideall", 0);
    second.SetDword("autospace1", 8);
    first.Close();
    second.Close();
    EXPECT_EQ(storedDword("hideall"), 0);
    EXPECT_EQ(storedDword("autospace1"), 8);
}

TEST_F(RegistryKeyTest, SettingValuesAsTheyWereLeavesTheFileAlone) {
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("hideall", 0);
        key.SetString("codeseg", "MY_CODE");
    }
    struct stat before {};
    ASSERT_EQ(::stat(storePath().c_str(), &before), 0);
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("hideall", 0);
        key.SetString("codeseg", "MY_CODE");
    }
    struct stat after {};
    ASSERT_EQ(::stat(storePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by a new file";
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("hideall", 1);
    }
    EXPECT_EQ(storedDword("hideall"), 1);
    EXPECT_EQ(storedString("codeseg"), "MY_CODE");
}

TEST_F(RegistryKeyTest, AFullDiskKeepsTheValuesStoredBefore) {
    const std::string before = "hideall=0\nautospace1=8\ncodeseg=\"MY_CODE\"\n";
    writeStoreText(before);
    {
        testing::FullDisk disk;
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("hideall", 1);
        key.SetString("stackseg", "MY_STACK");
    }
    QFile file(QString::fromStdString(storePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Velkor.conf"});
}

TEST_F(RegistryKeyTest, ASubkeyBelowTheProductKeyKeepsItsOwnValues) {
    CRegistryKey key;
    ASSERT_EQ(key.Open("software\\Drammel\\colours\\"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("hideall", 5), ERROR_SUCCESS);
    key.Close();
    EXPECT_EQ(storedDword("hideall"), std::nullopt);
    int value = 0;
    ASSERT_EQ(key.Open("SOFTWARE\\Drammel\\colours"), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("hideall", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 5);
}

TEST_F(RegistryKeyTest, FailuresLeaveTheOutputAlone) {
    CRegistryKey key;
    int number = 7;
    std::string text = "kept";
    EXPECT_EQ(key.GetDword("hideall", number), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key.SetDword("hideall", 1), ERROR_INVALID_HANDLE);
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("hideall", number), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.GetString("codeseg", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, "kept");
}

TEST_F(RegistryKeyTest, StringsOf200GbkBytesOrMoreCountAsMissing) {
    struct Case {
        const char* why;
        std::string text;
        long result;
    };
    const auto chinese = [](int count) {
        std::string text;
        while (count-- > 0)
            text += "段"; // 2 GBK bytes, 3 UTF-8 bytes
        return text;
    };
    const Case cases[] = {
        {"198 ASCII bytes", std::string(198, 'a'), ERROR_SUCCESS},
        {"199 ASCII bytes", std::string(199, 'a'), ERROR_MORE_DATA},
        {"99 Chinese characters, 198 GBK bytes", chinese(99), ERROR_SUCCESS},
        {"100 Chinese characters, 200 GBK bytes", chinese(100), ERROR_MORE_DATA},
        {"98 Chinese and two ASCII", chinese(98) + "ab", ERROR_SUCCESS},
    };
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(key.SetString("workingpath", c.text.c_str()), ERROR_SUCCESS);
        std::string out = "before";
        EXPECT_EQ(key.GetString("workingpath", out), c.result);
        EXPECT_EQ(out, c.result == ERROR_SUCCESS ? c.text : "before");
    }
}

TEST_F(RegistryKeyTest, HandEditedAndDamagedLines) {
    writeStoreText("\xEF\xBB\xBF# edited by hand\r\n"s
                   "[General]\r\n"
                   "hideall=0\r\n"
                   " undolimit = 0 \r\n"
                   "undonum=0x10\n"
                   "autospace1=-3\n"
                   "autospace2=4294967295\n"
                   "changecaseconst=4294967296\n"
                   "changecasekeyword=99999999999999999999999\n"
                   "changecaseregister=one\n"
                   "changeconstupper=\n"
                   "\x01\x02\xff\xfe binary junk \x00\x00 more\n"
                   "=no name\n"
                   "bad name=1\n"
                   "stackseg=\"broken quote\n"
                   "dataseg=\"bad utf-8 \xC3\"\n"
                   "codeseg=PLAIN_SEG\n"
                   "awcomment=\"1\"\n"
                   "workingpath=\"/home/ann/work/\"\n");
    struct Case {
        const char* name;
        std::optional<int> number;
    } const numbers[] = {
        {"hideall", 0},
        {"undolimit", 0},
        {"undonum", 16},
        {"autospace1", -3},
        {"autospace2", -1},
        {"changecaseconst", {}},
        {"changecasekeyword", {}},
        {"changecaseregister", {}},
        {"changeconstupper", {}},
        {"awcomment", 1},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedDword(c.name), c.number);
    }
    EXPECT_EQ(storedString("stackseg"), std::nullopt);
    EXPECT_EQ(storedString("dataseg"), std::nullopt);
    EXPECT_EQ(storedString("codeseg"), "PLAIN_SEG");
    EXPECT_EQ(storedString("workingpath"), "/home/ann/work/");

    // Writing rewrites the file with the good values kept.
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("changecaseconst", 1), ERROR_SUCCESS);
    key.Close();
    EXPECT_EQ(storedDword("changecaseconst"), 1);
    EXPECT_EQ(storedDword("autospace1"), -3);
    EXPECT_EQ(storedString("codeseg"), "PLAIN_SEG");
}

TEST_F(RegistryKeyTest, RandomJunkFilesNeverBreakReadsOrWrites) {
    std::mt19937 random(1212);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 4000);
    const std::string pieces[] = {"=", "\n", "\"", "\\", "hideall", "0x", "#", "[", "undonum"};
    for (int round = 0; round < 200; ++round) {
        std::string junk;
        for (int n = length(random); n > 0; --n)
            junk += byte(random) < 40 ? pieces[std::size_t(byte(random)) % std::size(pieces)]
                                      : std::string(1, char(byte(random)));
        writeStoreText(junk);
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS) << "round " << round;
        int number = 0;
        std::string text;
        key.GetDword("hideall", number);
        key.GetString("undonum", text);
        ASSERT_EQ(key.SetDword("awcomment", round), ERROR_SUCCESS);
        key.Close();
        ASSERT_EQ(storedDword("awcomment"), round);
    }
}

TEST_F(RegistryKeyTest, AnOversizedFileIsNotRead) {
    writeStoreText("hideall=0\n" + std::string(kMaxStoreFileBytes, '#'));
    EXPECT_EQ(storedDword("hideall"), std::nullopt);
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword("hideall", 1), ERROR_SUCCESS);
    key.Close();
    EXPECT_EQ(storedDword("hideall"), 1);
}

TEST_F(RegistryKeyTest, AStoreThatIsNoFileCannotBeOpened) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(storePath())));
    CRegistryKey key;
    EXPECT_EQ(key.Open(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(key.isOpen());

    // A pipe would block the reader until someone writes to it.
    const std::string pipe = QDir(m_dir.path()).filePath("pipe.conf").toStdString();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CRegistryKey::setStoreFile(pipe);
    EXPECT_EQ(key.Open(), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryKeyTest, AnUnwritableStoreAnswersWithAnError) {
    // A regular file where the store's folder should be: no user can write there.
    writeStoreText("hideall=0\n");
    CRegistryKey::setStoreFile(storePath() + "/inner.conf");
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    EXPECT_NE(key.SetDword("hideall", 1), ERROR_SUCCESS);
    EXPECT_NE(key.SetString("codeseg", "C"), ERROR_SUCCESS);
}

TEST(StoreText, StringsWithAnyCharacterComeBack) {
    QSettings::SettingsMap values{
        {"plain", QString("DATA_SEG")},
        {"tricky", QString::fromUtf8("a\"b\\c\nd\re\tf\x01g 中文 ")},
        {"number", 4294967295u},
        {"group/name", QString("x")},
        {"Recent File List/File1", QString("/home/学生/NAME.Asm")},
        {"layout", QByteArray("\0\xff=\n\"@", 6)},
        {"shown", true},
    };
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(writeStoreText(buffer, values));
    buffer.seek(0);
    QSettings::SettingsMap read;
    ASSERT_TRUE(readStoreText(buffer, read));
    EXPECT_EQ(read.value("plain"), values.value("plain"));
    EXPECT_EQ(read.value("tricky"), values.value("tricky"));
    EXPECT_EQ(read.value("number").toString(), "4294967295");
    EXPECT_EQ(read.value("group/name"), values.value("group/name"));
    EXPECT_EQ(read.value("Recent File List/File1"), values.value("Recent File List/File1"));
    EXPECT_EQ(read.value("layout"), values.value("layout"));
    EXPECT_TRUE(read.value("shown").toBool());
}

TEST_F(RegistryKeyTest, TheFrameworkProfileLivesApart) {
    setProfileFile(QDir(m_dir.path()).filePath("profile.ini").toStdString());
    {
        auto profile = OpenProfile();
        profile->setValue("General/hideall", 5);
        profile->setValue("hideall", 5);
    }
    EXPECT_EQ(storedDword("hideall"), std::nullopt);
    EXPECT_EQ(OpenProfile()->value("hideall").toInt(), 5);
    useDefaultProfile();
}

// Recent files and the layout that an earlier version kept in the toolkit's
// INI form, under the same file name, carry over instead of being dropped.
TEST_F(RegistryKeyTest, AnEarlierProfileCarriesOver) {
    const QString path = QDir(m_dir.path()).filePath("profile.ini");
    const QByteArray layout("\x00\x01\xFFlayout", 9);
    {
        QSettings earlier(path, QSettings::IniFormat);
        earlier.setValue("Recent File List/File1", "/home/student/LAB1.Asm");
        earlier.setValue("General/state", layout);
    }
    setProfileFile(path.toStdString());
    {
        auto profile = OpenProfile();
        EXPECT_EQ(profile->value("Recent File List/File1").toString(), "/home/student/LAB1.Asm");
        EXPECT_EQ(profile->value("General/state").toByteArray(), layout);
        profile->setValue("Recent File List/File2", "/home/student/LAB2.asm");
    }
    // Written back in the text form, everything is still there.
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains("[General]"));
    auto profile = OpenProfile();
    EXPECT_EQ(profile->value("Recent File List/File1").toString(), "/home/student/LAB1.Asm");
    EXPECT_EQ(profile->value("Recent File List/File2").toString(), "/home/student/LAB2.asm");
    EXPECT_EQ(profile->value("General/state").toByteArray(), layout);
    useDefaultProfile();
}

// QSettings replaces the profile after a buffered write; on a full disk the
// old profile must stay. Needs a small file system the test may mount (root).
TEST_F(RegistryKeyTest, AFullDiskKeepsTheProfile) {
    const QString mountPoint = QDir(m_dir.path()).filePath("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", mountPoint.toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    struct Unmount {
        QString at;
        ~Unmount() {
            useDefaultProfile();
            ::umount(at.toUtf8().constData());
        }
    } const unmount{mountPoint};
    setProfileFile(QDir(mountPoint).filePath("profile.ini").toStdString());
    {
        auto profile = OpenProfile();
        profile->setValue("Recent File List/File1", "/home/ann/NAME.Asm");
        profile->sync();
        ASSERT_EQ(profile->status(), QSettings::NoError);
    }
    QFile file(QDir(mountPoint).filePath("profile.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Fill the disk but for two pages: one for QSettings' lock file, one for
    // the start of the new profile.
    {
        QFile reserve(QDir(mountPoint).filePath("reserve"));
        ASSERT_TRUE(reserve.open(QIODevice::WriteOnly));
        ASSERT_EQ(reserve.write(QByteArray(8192, 'r')), 8192);
        reserve.close();
        QFile filler(QDir(mountPoint).filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        ASSERT_TRUE(reserve.remove());
    }
    {
        auto profile = OpenProfile();
        profile->setValue("General/State", QByteArray(6000, 's'));
        profile->sync();
        EXPECT_NE(profile->status(), QSettings::NoError);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
} // namespace velkor
