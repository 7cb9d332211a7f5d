// The document template's names and the recent-file list in the framework's
// profile.
#include "app/document_template.h"
#include "app/recent_file_list.h"
#include "base/source_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace velkor {
namespace {

TEST(DocumentTemplate, FieldsAndUntitledNames) {
    EXPECT_EQ(DocumentTemplate::field(0), "");
    EXPECT_EQ(DocumentTemplate::field(1), "Pollex");
    EXPECT_EQ(DocumentTemplate::openFilter(), "MASM 文件 (*.asm)");
    EXPECT_EQ(DocumentTemplate::field(4), ".asm");
    EXPECT_EQ(DocumentTemplate::field(6), "Brannock Document");
    EXPECT_EQ(DocumentTemplate::field(7), "");
    DocumentTemplate documents;
    EXPECT_EQ(documents.nextUntitledTitle(), "Pollex1");
    EXPECT_EQ(documents.nextUntitledTitle(), "Pollex2");
}

TEST(RecentFileList, NewestFirstOnceEachAtMostTen) {
    RecentFileList list;
    for (int i = 1; i <= 12; ++i)
        list.add("/src/p" + std::to_string(i) + ".asm");
    ASSERT_EQ(list.entries().size(), 10u);
    EXPECT_EQ(list.entries().front(), "/src/p12.asm");
    EXPECT_EQ(list.entries().back(), "/src/p3.asm");

    list.add("/src/p5.asm");
    EXPECT_EQ(list.entries().front(), "/src/p5.asm");
    EXPECT_EQ(std::count(list.entries().begin(), list.entries().end(), "/src/p5.asm"), 1)
        << "the same file is listed once";
    // Where letter case tells files apart, /SRC/P5.ASM is another file.
    list.add("/SRC/P5.ASM");
    EXPECT_EQ(list.entries().front(), "/SRC/P5.ASM");
    EXPECT_EQ(std::count(list.entries().begin(), list.entries().end(), "/src/p5.asm"),
              kFileNamesIgnoreCase ? 0 : 1);
    list.remove("/src/p12.asm");
    EXPECT_EQ(list.entries().size(), 9u);
    list.add("");
    EXPECT_EQ(list.entries().size(), 9u);
}

TEST(RecentFileList, LivesInTheProfileSectionAndSurvivesARoundTrip) {
    QTemporaryDir dir;
    const QString file = dir.filePath("profile.ini");
    RecentFileList list;
    list.add("/a/one.asm");
    list.add("/a/two.asm");
    {
        QSettings profile(file, QSettings::IniFormat);
        profile.setValue("Recent File List/File3", "/stale.asm");
        list.save(profile);
    }
    QSettings profile(file, QSettings::IniFormat);
    EXPECT_EQ(profile.value("Recent File List/File1").toString(), "/a/two.asm");
    EXPECT_EQ(profile.value("Recent File List/File2").toString(), "/a/one.asm");
    EXPECT_FALSE(profile.contains("Recent File List/File3")) << "a shorter list drops old entries";
    RecentFileList loaded;
    loaded.load(profile);
    EXPECT_EQ(loaded.entries(), list.entries());
}

} // namespace
} // namespace velkor
