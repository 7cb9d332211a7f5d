// MainFrameSettings against a store of the test's own: the first start, the
// working-folder question, values kept or replaced at load, and the save's
// answer whether the case rules changed.
#include "settings/app_settings.h"

#include "store_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <random>

namespace velkor {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::StrictMock;

class MockAsker : public WorkingFolderAsker {
public:
    MOCK_METHOD(std::optional<std::string>, askWorkingFolder,
                (const std::string& prompt, const std::string& startFolder), (override));
};

const char* const kStoredNames[] = {"hideall",
                                    "undolimit",
                                    "undonum",
                                    "changecaseconst",
                                    "changecasekeyword",
                                    "changecaseregister",
                                    "changeconstupper",
                                    "changekeywordupper",
                                    "changeregisterupper",
                                    "autospace1",
                                    "autospace2",
                                    "autoback",
                                    "stackseg",
                                    "dataseg",
                                    "codeseg",
                                    "awcomment",
                                    "runtarget"};

class AppSettingsTest : public StoreFixture {
protected:
    AppSettingsTest() {
        // The fallback working folder lives in the home folder: use one of our own.
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        setenv("HOME", m_home.path().toUtf8().constData(), 1);
    }
    ~AppSettingsTest() override { setenv("HOME", m_oldHome.c_str(), 1); }

    std::string fallbackFolder() const { return m_home.path().toStdString() + "/velkor-work/"; }

    // Every value LoadSettings(1) handles, read back from the store as text.
    static std::map<std::string, std::string> storedValues() {
        std::map<std::string, std::string> values;
        for (const char* name : kStoredNames) {
            if (auto number = storedDword(name))
                values[name] = std::to_string(*number);
            else if (auto text = storedString(name))
                values[name] = *text;
        }
        return values;
    }

    QTemporaryDir m_home;
    std::string m_oldHome;
    StrictMock<MockAsker> m_asker;
    MainFrameSettings m_frame{m_asker};
};

TEST_F(AppSettingsTest, FirstStartWritesAllDefaults) {
    m_frame.LoadAtCreation();
    EXPECT_TRUE(m_frame.m_bAskWorkingPath);
    EXPECT_EQ(m_frame.m_settings, AppSettings{});
    const std::map<std::string, std::string> expected{
        {"hideall", "1"},          {"undolimit", "1"},          {"undonum", "100"},
        {"changecaseconst", "1"},  {"changecasekeyword", "1"},  {"changecaseregister", "1"},
        {"changeconstupper", "0"}, {"changekeywordupper", "0"}, {"changeregisterupper", "0"},
        {"autospace1", "14"},      {"autospace2", "10"},        {"autoback", "0"},
        {"stackseg", "STACK_SEG"}, {"dataseg", "DATA_SEG"},     {"codeseg", "CODE_SEG"},
        {"awcomment", "1"},        {"runtarget", "0"}};
    EXPECT_EQ(storedValues(), expected);
    EXPECT_EQ(storedString("workingpath"), std::nullopt); // asked for on the first command
}

TEST_F(AppSettingsTest, StoredValuesAreUsedAndBadOnesReplaced) {
    writeStoreText("workingpath=\"/srv/lab/\"\n"
                   "autospace1=30\n"      // the widest column the options page allows
                   "autospace2=0\n"       // the narrowest
                   "undonum=4294967295\n" // the largest count
                   "hideall=yes\n"        // not a number: default written back
                   "autoback=123456789012\n"
                   "dataseg=\"" +
                   std::string(250, 'D') +
                   "\"\n" // too long: default
                   "codeseg=\"MY_CODE\"\n"
                   "runtarget=1\n"); // programs run in DOSBox
    m_frame.LoadAtCreation();
    EXPECT_FALSE(m_frame.m_bAskWorkingPath);
    AppSettings expected;
    expected.m_strWorkingPath = "/srv/lab/";
    expected.m_nAutoSpace1 = 30;
    expected.m_nAutoSpace2 = 0;
    expected.m_nUndoNum = -1;
    expected.m_strCodeSeg = "MY_CODE";
    expected.m_nRunTarget = kRunInDosBox;
    EXPECT_EQ(m_frame.m_settings, expected);
    EXPECT_EQ(storedDword("hideall"), 1);
    EXPECT_EQ(storedDword("autoback"), 0);
    EXPECT_EQ(storedString("dataseg"), "DATA_SEG");
    EXPECT_EQ(storedDword("autospace1"), 30);

    m_frame.BeforeCommand(); // the working folder is known: no question
}

// A number the options dialog could never have stored (a column width of
// 2^31 - 1 blanks, a flag of 2) counts as missing: the default is used and
// written back.
TEST_F(AppSettingsTest, NumbersOutOfTheirRangeAreReplacedByTheDefault) {
    struct Case {
        const char* name;
        const char* stored;
        int AppSettings::*field;
    } const cases[] = {
        {"autospace1", "2147483647", &AppSettings::m_nAutoSpace1},
        {"autospace1", "-2147483648", &AppSettings::m_nAutoSpace1},
        {"autospace1", "31", &AppSettings::m_nAutoSpace1},
        {"autospace2", "-1", &AppSettings::m_nAutoSpace2},
        {"autospace2", "0x7fffffff", &AppSettings::m_nAutoSpace2},
        {"undonum", "4", &AppSettings::m_nUndoNum},
        {"undonum", "0", &AppSettings::m_nUndoNum},
        {"hideall", "2", &AppSettings::m_bHideAll},
        {"undolimit", "-1", &AppSettings::m_bUndoLimit},
        {"changecaseconst", "7", &AppSettings::m_bCaseConst},
        {"changeregisterupper", "4294967295", &AppSettings::m_nRegisterUpper},
        {"autoback", "256", &AppSettings::m_bAutoBack},
        {"awcomment", "2", &AppSettings::m_bAwComment},
        {"runtarget", "2", &AppSettings::m_nRunTarget},
        {"runtarget", "-1", &AppSettings::m_nRunTarget},
    };
    const AppSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        writeStoreText(std::string(c.name) + "=" + c.stored + "\n");
        MainFrameSettings frame(m_asker);
        frame.LoadSettings(1);
        EXPECT_EQ(frame.m_settings.*c.field, defaults.*c.field);
        EXPECT_EQ(storedDword(c.name), defaults.*c.field);
    }
}

TEST_F(AppSettingsTest, TheFirstCommandAsksOnceAndStoresTheAnswer) {
    struct Case {
        const char* why;
        std::optional<std::string> answer;
        std::string stored; // empty: the fallback folder
    } const cases[] = {
        {"cancel keeps the fallback", std::nullopt, ""},
        {"a folder gets the separator", "/data/work", "/data/work/"},
        {"a folder that has it keeps it", "/data/work/", "/data/work/"},
        {"the root keeps its one separator", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeStoreText("");
        MainFrameSettings frame(m_asker);
        frame.LoadAtCreation();
        ASSERT_TRUE(frame.m_bAskWorkingPath);
        EXPECT_CALL(m_asker, askWorkingFolder(kWorkingPathPrompt, fallbackFolder()))
            .WillOnce(Return(c.answer));
        frame.BeforeCommand();
        frame.BeforeCommand(); // only the first command asks
        const std::string expected = c.stored.empty() ? fallbackFolder() : c.stored;
        EXPECT_FALSE(frame.m_bAskWorkingPath);
        EXPECT_EQ(frame.m_settings.m_strWorkingPath, expected);
        EXPECT_EQ(storedString("workingpath"), expected);
        ::testing::Mock::VerifyAndClearExpectations(&m_asker);
    }
    EXPECT_TRUE(QDir(QString::fromStdString(fallbackFolder())).exists());
}

TEST_F(AppSettingsTest, SaveReportsAChangeOfAnyCaseSetting) {
    m_frame.LoadAtCreation();
    EXPECT_FALSE(m_frame.SaveSettings()) << "nothing changed";

    m_frame.m_settings.m_nAutoSpace1 = 20;
    m_frame.m_settings.m_strWorkingPath = "/srv/other/";
    EXPECT_FALSE(m_frame.SaveSettings()) << "only non-case settings changed";
    EXPECT_EQ(storedDword("autospace1"), 20);
    EXPECT_EQ(storedString("workingpath"), "/srv/other/");

    int AppSettings::*const caseFields[] = {
        &AppSettings::m_bCaseConst,  &AppSettings::m_bCaseKeyword,  &AppSettings::m_bCaseRegister,
        &AppSettings::m_nConstUpper, &AppSettings::m_nKeywordUpper, &AppSettings::m_nRegisterUpper};
    for (auto field : caseFields) {
        m_frame.m_settings.*field ^= 1;
        EXPECT_TRUE(m_frame.SaveSettings());
        EXPECT_FALSE(m_frame.SaveSettings()) << "the change is stored now";
    }
    EXPECT_EQ(storedDword("changeregisterupper"), 1);
}

TEST_F(AppSettingsTest, AStoreThatCannotBeOpenedStillGivesWorkingSettings) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(storePath()))); // a folder, not a file
    m_frame.LoadAtCreation();
    EXPECT_EQ(m_frame.m_settings, AppSettings{});
    EXPECT_CALL(m_asker, askWorkingFolder(_, _)).WillOnce(Return("/data/work"));
    m_frame.BeforeCommand();
    EXPECT_EQ(m_frame.m_settings.m_strWorkingPath, "/data/work/");
    EXPECT_TRUE(m_frame.SaveSettings()) << "nothing to compare with: recolour";
}

TEST_F(AppSettingsTest, LoadingAnyJunkLeavesMemoryAndStoreAlike) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 2000);
    for (int round = 0; round < 100; ++round) {
        std::string junk;
        for (int n = length(random); n > 0; --n) {
            const int b = byte(random);
            junk += b < 30 ? std::string(kStoredNames[b % std::size(kStoredNames)]) + "="
                           : std::string(1, char(b));
        }
        writeStoreText(junk);
        MainFrameSettings frame(m_asker);
        frame.LoadAtCreation();
        const AppSettings& s = frame.m_settings;
        const std::map<std::string, std::string> inMemory{
            {"hideall", std::to_string(s.m_bHideAll)},
            {"undolimit", std::to_string(s.m_bUndoLimit)},
            {"undonum", std::to_string(s.m_nUndoNum)},
            {"changecaseconst", std::to_string(s.m_bCaseConst)},
            {"changecasekeyword", std::to_string(s.m_bCaseKeyword)},
            {"changecaseregister", std::to_string(s.m_bCaseRegister)},
            {"changeconstupper", std::to_string(s.m_nConstUpper)},
            {"changekeywordupper", std::to_string(s.m_nKeywordUpper)},
            {"changeregisterupper", std::to_string(s.m_nRegisterUpper)},
            {"autospace1", std::to_string(s.m_nAutoSpace1)},
            {"autospace2", std::to_string(s.m_nAutoSpace2)},
            {"autoback", std::to_string(s.m_bAutoBack)},
            {"stackseg", s.m_strStackSeg},
            {"dataseg", s.m_strDataSeg},
            {"codeseg", s.m_strCodeSeg},
            {"awcomment", std::to_string(s.m_bAwComment)},
            {"runtarget", std::to_string(s.m_nRunTarget)}};
        ASSERT_EQ(storedValues(), inMemory) << "round " << round;
        for (const auto& [name, value] : inMemory) {
            if (!name.ends_with("seg")) {
                ASSERT_TRUE(IsStoredNumberInRange(name.c_str(), std::stoi(value)))
                    << name << "=" << value << " in round " << round;
            }
        }
    }
}

TEST_F(AppSettingsTest, InstallPathIsTheProgramFolder) {
    EXPECT_EQ(MainFrameSettings::WriteInstallPath("/opt/velkor/bin/velkor"), ERROR_SUCCESS);
    EXPECT_EQ(storedString("installpath"), "/opt/velkor/bin");
}

} // namespace
} // namespace velkor
