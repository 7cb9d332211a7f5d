// The whole-file writer: a file is replaced completely or not at all. Each
// way a write can fail after the new file was created (full disk, failing
// sync, failing close) leaves the old file whole and no temporary file; short
// and interrupted writes still put every byte in place.
#include "base/whole_file_writer.h"

#include "full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkor {
namespace {

class WholeFileWriterTest : public ::testing::Test {
protected:
    // Tests swap in broken file calls. If an assertion ends a test before useSystemFileCalls runs,
    // restoring them here keeps later tests on the real calls.
    ~WholeFileWriterTest() override { useSystemFileCalls(); }

    std::string path(const QString& name) const { return m_dir.filePath(name).toStdString(); }
    std::string read(const QString& name) const {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
    }
    // Hidden files are listed too, so a temporary file left behind under a dot name would still
    // fail the exact-list checks.
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

TEST_F(WholeFileWriterTest, AnyFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // /dev/full is opened once for the whole loop and closed after it. Every write to it fails
    // with ENOSPC.
    const int devFull = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    struct Case {
        const char* why;
        std::function<void(FileCalls&)> breakCalls;
    } const cases[] = {
        {"the disk is full from the first byte",
         [](FileCalls& calls) {
             // Every write fails at once, before a single byte reaches the new file.
             calls.write = [](int, const char*, std::size_t) -> long long {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"the bytes go to a device that is always full",
         [devFull](FileCalls& calls) {
             // The failure comes from a real write system call rather than a made-up errno.
             calls.write = [devFull](int, const char* data, std::size_t size) -> long long {
                 return ::write(devFull, data, size);
             };
         }},
        {"the sync finds an I/O error",
         [](FileCalls& calls) {
             // The bytes are written, but the sync fails, so the writer must not treat a completed
             // write as a saved file.
             calls.sync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"the close reports the quota exceeded (network file systems)",
         [](FileCalls& calls) {
             // The real descriptor is closed first so nothing leaks. The error is reported
             // afterwards, as a close that fails late would report it.
             calls.close = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each round first writes the old text with the real calls, so every case starts from the
        // same file.
        ASSERT_TRUE(WriteWholeFile(path("prog.asm"), "old text\r\n").ok);
        // Only the one call named by the case is replaced; the rest stay the real system calls.
        FileCalls calls = SystemFileCalls();
        c.breakCalls(calls);
        setFileCallsForTesting(calls);
        const WholeFileWrite written = WriteWholeFile(path("prog.asm"), "new text\r\n");
        // The real calls come back before the next round's setup write at the top of the loop.
        useSystemFileCalls();
        EXPECT_FALSE(written.ok);
        EXPECT_FALSE(written.error.empty());
        EXPECT_EQ(read("prog.asm"), "old text\r\n");
        // Exactly one entry means the writer removed its temporary file on this failure path.
        EXPECT_EQ(entries(), QStringList{"prog.asm"});
    }
    ::close(devFull);
}

TEST_F(WholeFileWriterTest, ADiskThatFillsHalfWayFailsWithItsReason) {
    ASSERT_TRUE(WriteWholeFile(path("prog.asm"), std::string(10000, 'o')).ok);
    {
        // The 10000-byte text needs more than the 8192 passed to FullDisk, so the write stops part
        // way through instead of failing on the first byte.
        testing::FullDisk disk(8192);
        const WholeFileWrite written = WriteWholeFile(path("prog.asm"), std::string(10000, 'n'));
        EXPECT_FALSE(written.ok);
        // The error is the bare ENOSPC text, with nothing added in front of it by the writer.
        EXPECT_EQ(written.error, std::generic_category().message(ENOSPC));
    }
    // This is checked after the FullDisk scope has ended, so the read sees the disk as it really
    // is.
    EXPECT_EQ(read("prog.asm"), std::string(10000, 'o'));
    EXPECT_EQ(entries(), QStringList{"prog.asm"});
}

TEST_F(WholeFileWriterTest, ShortAndInterruptedWritesStillWriteEveryByte) {
    FileCalls calls = SystemFileCalls();
    int call = 0;
    // Every third call fails with EINTR and every other call writes at most 7 bytes. The text
    // below is 10 lines of 8 bytes plus 90 of 9, or 890 bytes, so it needs 128 short writes plus
    // the interrupted calls in between. Any writer that does not loop and retry would lose bytes.
    calls.write = [&call](int fd, const char* data, std::size_t size) -> long long {
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 7));
    };
    setFileCallsForTesting(calls);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(WriteWholeFile(path("prog.asm"), text).ok);
    EXPECT_EQ(read("prog.asm"), text);
}

// The target gets mode 0640 and is reached through a symlink. After the write the link must still
// be a link, real.asm must hold the new text, and its mode must be unchanged.
TEST_F(WholeFileWriterTest, KeepsTheOldFilesPermissionsAndWritesThroughALink) {
    ASSERT_TRUE(WriteWholeFile(path("real.asm"), "old").ok);
    ASSERT_EQ(::chmod(path("real.asm").c_str(), 0640), 0);
    ASSERT_TRUE(QFile::link(m_dir.filePath("real.asm"), m_dir.filePath("link.asm")));
    ASSERT_TRUE(WriteWholeFile(path("link.asm"), "new").ok);
    EXPECT_EQ(read("real.asm"), "new");
    EXPECT_TRUE(QFileInfo(m_dir.filePath("link.asm")).isSymLink());
    struct stat info {};
    ASSERT_EQ(::stat(path("real.asm").c_str(), &info), 0);
    // Masking with 07777 also compares the setuid, setgid and sticky bits, not just the rwx bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WholeFileWriterTest, AFolderOrAMissingFolderIsNoFile) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.asm"));
    EXPECT_FALSE(WriteWholeFile(path("dir.asm"), "x").ok);
    EXPECT_FALSE(WriteWholeFile(path("nowhere/prog.asm"), "x").ok);
    // Only the folder is left, so neither failure created a file or a temporary file anywhere.
    EXPECT_EQ(entries(), QStringList{"dir.asm"});
}

// The real thing where the system lets the test mount a small file system
// (as root): a text far below any write buffer's size onto a disk with less
// room than that.
TEST_F(WholeFileWriterTest, ARealFullDiskKeepsTheOldFile) {
    const std::string mountPoint = path("small");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("small"));
    // Mounting needs privileges, so elsewhere the test is skipped rather than failed.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    // The destructor unmounts even when an ASSERT returns early from the test.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount(at.c_str()); }
    } const unmount{mountPoint};
    const std::string file = mountPoint + "/prog.asm";
    EXPECT_TRUE(WriteWholeFile(file, "old text\r\n").ok);
    // Fill the rest of the disk.
    {
        QFile filler(QString::fromStdString(mountPoint + "/filler"));
        // The filler is unbuffered and written in 4096-byte blocks until a write comes back short,
        // which leaves the 64k file system with no room.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    // 6000 bytes cannot fit in what is left, and yet they are less than one write buffer would
    // hold before being flushed.
    const WholeFileWrite written = WriteWholeFile(file, std::string(6000, 'n'));
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.empty());
    QFile old(QString::fromStdString(file));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll().toStdString(), "old text\r\n");
    old.close();
    // Two files means prog.asm and the filler, with no temporary file left on the small disk.
    EXPECT_EQ(QDir(QString::fromStdString(mountPoint))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              2);
}

} // namespace
} // namespace velkor
