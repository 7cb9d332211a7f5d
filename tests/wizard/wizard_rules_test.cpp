// Wizard rules: the ".Asm" extension, the button states per page, the
// confirmation texts, and the generator's file step with its question before
// replacing an existing file.
#include "wizard/wizard_rules.h"

#include "full_disk.h"

#include "base/gbk.h"
#include "editor/symbol_scan.h"
#include "settings/registry_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(WizardExtension, AppendsAsmUnlessTheNameAlreadyEndsInIt) {
    const std::pair<const char*, const char*> rows[] = {
        {"hello", "hello.Asm"}, {"HELLO.ASM", "HELLO.ASM"}, {"a.asm", "a.asm"},
        {".asm", ".asm.Asm"},   {"x.AsM", "x.AsM"},         {"prog.asm1", "prog.asm1.Asm"},
        {"abcd", "abcd.Asm"},   {"名字.asm", "名字.asm"},
    };
    for (const auto& [typed, expected] : rows)
        EXPECT_EQ(WithAsmExtension(typed), expected) << typed;
}

TEST(WizardButtons, FollowThePageAndTheFileName) {
    struct Row {
        int page;
        bool empty;
        WizardButtons expected;
    };
    const Row rows[] = {
        {0, true, {false, false, false}}, {0, false, {false, true, true}},
        {1, false, {true, true, true}},   {2, false, {true, false, true}},
        {1, true, {true, false, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WizardButtonStates(row.page, 3, row.empty), row.expected)
            << "page " << row.page << " empty " << row.empty;
    EXPECT_EQ(WizardButtonStates(0, 1, false), (WizardButtons{false, false, true}));
}

TEST(WizardConfirmation, NamesTheSegmentsOrSaysThereIsNone) {
    WizardChoices choices;
    choices.directory = "/w/";
    choices.fileName = "hello.Asm";
    EXPECT_EQ(MakeConfirmationTexts(choices),
              (ConfirmationTexts{"/w/hello.Asm", "CODE_SEG", "DATA_SEG", "STACK_SEG",
                                 "程序返回DOS将使用标准的 INT 21H 方式"}));
    choices.codeSegment = choices.dataSegment = choices.stackSegment = 0;
    choices.returnMethod = 1;
    EXPECT_EQ(MakeConfirmationTexts(choices),
              (ConfirmationTexts{"/w/hello.Asm", "无代码段", "无数据段", "无堆栈段",
                                 "程序返回DOS将使用经典的 RET 方式"}));
}

class RecordingSink : public SymbolSink {
public:
    void ResetSymbols() override { calls.push_back("reset"); }
    void AddSymbol(int kind, const std::string& name, int type) override {
        calls.push_back(std::to_string(kind) + " " + name + " " + std::to_string(type));
    }
    void ExpandGroups(int which) override { calls.push_back("expand " + std::to_string(which)); }
    void DeleteSelectedSymbol() override {}
    std::vector<std::string> calls;
};

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(m_dir.filePath("store.ini").toStdString());
        m_choices.directory = QDir::toNativeSeparators(m_dir.path() + "/").toStdString();
        m_choices.fileName = "hello.Asm";
        m_host.confirmReplace = [this](const std::string& path) {
            m_asked.push_back(path);
            return m_replace;
        };
        m_host.reportFailure = [this](const std::string& message) {
            m_failures.push_back(message);
        };
        m_host.openDocument = [this](const std::string& path) { m_opened.push_back(path); };
    }
    void TearDown() override { CRegistryKey::useDefaultStore(); }

    std::string fileBytes() const {
        QFile file(QString::fromStdString(m_choices.path()));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }
    void writeFile(const std::string& bytes) const {
        QFile file(QString::fromStdString(m_choices.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }

    QTemporaryDir m_dir;
    WizardChoices m_choices;
    SkeletonHost m_host;
    bool m_replace = false;
    std::vector<std::string> m_asked, m_failures, m_opened;
    RecordingSink m_sink;
    ColumnWidths m_widths;
};

TEST_F(GeneratorTest, WritesTheFileAddsTheFourSymbolsAndOpensIt) {
    EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host), SkeletonOutcome::Written);
    EXPECT_EQ(fileBytes(), BuildSkeletonText(m_choices, 14, 10));
    EXPECT_THAT(m_sink.calls, ::testing::ElementsAre("reset", "1 STACK_BUF 1", "1 TOP 5",
                                                     "2 MAIN 0", "3 START: 0", "expand 0"));
    EXPECT_THAT(m_opened, ::testing::ElementsAre(m_choices.path()));
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(GeneratorTest, ColumnWidthsComeFromTheStore) {
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("autospace1", 8);
        key.SetDword("autospace2", 6);
    }
    GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host);
    EXPECT_EQ(m_widths.a1, 8);
    EXPECT_EQ(m_widths.a2, 6);
    EXPECT_EQ(fileBytes(), BuildSkeletonText(m_choices, 8, 6));
}

TEST_F(GeneratorTest, StoredWidthsOutOfTheirRangeAreNotUsed) {
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetDword("autospace1", 2147483647);
        key.SetDword("autospace2", -1);
    }
    GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host);
    EXPECT_EQ(m_widths.a1, 14);
    EXPECT_EQ(m_widths.a2, 10);
    EXPECT_EQ(fileBytes(), BuildSkeletonText(m_choices, 14, 10));
}

TEST_F(GeneratorTest, AFullDiskKeepsTheOlderFileAndIsReported) {
    writeFile("my program\r\n");
    m_replace = true;
    {
        testing::FullDisk disk;
        EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host),
                  SkeletonOutcome::WriteFailed);
    }
    EXPECT_EQ(fileBytes(), "my program\r\n");
    EXPECT_THAT(m_failures,
                ::testing::ElementsAre("请确认这个路径存在并且文件名合法:" + m_choices.path()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromStdString(m_choices.fileName)});
}

TEST_F(GeneratorTest, ExistingFileIsKeptWhenTheUserSaysNo) {
    writeFile("my program\r\n");
    m_replace = false;
    EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host),
              SkeletonOutcome::Declined);
    EXPECT_THAT(m_asked, ::testing::ElementsAre(m_choices.path()));
    EXPECT_EQ(fileBytes(), "my program\r\n");
    EXPECT_TRUE(m_sink.calls.empty());
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(GeneratorTest, ExistingFileIsReplacedWhenTheUserAgrees) {
    writeFile("my program\r\n");
    m_replace = true;
    EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host), SkeletonOutcome::Written);
    EXPECT_EQ(fileBytes(), BuildSkeletonText(m_choices, 14, 10));
}

TEST_F(GeneratorTest, MissingFolderReportsThePathLeavesTheTreeAndStillOpens) {
    m_choices.directory = QDir::toNativeSeparators(m_dir.path() + "/nowhere/").toStdString();
    EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host),
              SkeletonOutcome::CreateFailed);
    EXPECT_THAT(m_failures,
                ::testing::ElementsAre("请确认这个路径存在并且文件名合法:" + m_choices.path()));
    EXPECT_TRUE(m_sink.calls.empty());
    EXPECT_THAT(m_opened, ::testing::ElementsAre(m_choices.path()));
}

TEST_F(GeneratorTest, WithoutCodeSegmentTheTreeIsNotTouched) {
    m_choices.codeSegment = 0;
    EXPECT_EQ(GenerateSkeletonFile(m_choices, m_widths, &m_sink, m_host), SkeletonOutcome::Written);
    EXPECT_TRUE(m_sink.calls.empty());
}

} // namespace
} // namespace velkor
