// The link between a second velkor and the running one: files handed over in
// order, an answer only from a live program, and a name left behind by a
// program that ended taken over.
#include "app/widgets/instance_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

namespace velkor {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "instance_link_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

class InstanceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(folder_.isValid());
    }
    QString name() const { return folder_.filePath(QStringLiteral("velkor.socket")); }

    // Sends from another thread, as a second program would, while this one
    // runs its event loop; returns what the sender saw and what arrived.
    std::pair<bool, QList<QVariant>> handOver(InstanceLink& running, const QStringList& paths) {
        QSignalSpy received(&running, &InstanceLink::filesReceived);
        auto sent = std::async(std::launch::async, [this, paths] {
            return InstanceLink::sendToRunning(name(), paths);
        });
        received.wait(5000);
        const bool answered = sent.get();
        return {answered, received.isEmpty() ? QList<QVariant>() : received.takeFirst()};
    }

    QTemporaryDir folder_;
};

TEST_F(InstanceLinkTest, TheRunningProgramTakesTheFilesInOrder) {
    InstanceLink running(name());
    ASSERT_TRUE(running.listen());
    const QStringList paths{QStringLiteral("/home/ann/实验 1/hello.asm"),
                            QStringLiteral("/tmp/b.asm")};
    const auto [answered, arguments] = handOver(running, paths);
    EXPECT_TRUE(answered);
    ASSERT_EQ(arguments.size(), 1);
    EXPECT_EQ(arguments.first().toStringList(), paths);

    const auto [answeredAgain, none] = handOver(running, {});
    EXPECT_TRUE(answeredAgain) << "without files the running program only comes forward";
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none.first().toStringList().isEmpty());
}

// Opening the files may show a message box: its event loop runs while the
// second program has already hung up, and the connection is cleaned up in it.
// The link must still serve the next program afterwards (and, under a memory
// checker, touch nothing that was freed).
TEST_F(InstanceLinkTest, AMessageBoxWhileOpeningOutlivesTheConnection) {
    InstanceLink running(name());
    ASSERT_TRUE(running.listen());
    int boxes = 0;
    QObject::connect(&running, &InstanceLink::filesReceived, &running, [&] {
        if (++boxes > 1)
            return;
        QEventLoop box;
        QTimer::singleShot(300, &box, &QEventLoop::quit);
        box.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    const auto [answered, arguments] = handOver(running, {QStringLiteral("/tmp/a.asm")});
    EXPECT_TRUE(answered);
    EXPECT_EQ(arguments.size(), 1);
    QTest::qWait(400);

    const auto [answeredAgain, again] = handOver(running, {QStringLiteral("/tmp/b.asm")});
    EXPECT_TRUE(answeredAgain);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first().toStringList(), QStringList{QStringLiteral("/tmp/b.asm")});
}

TEST_F(InstanceLinkTest, NobodyAnswersWhenNoProgramRuns) {
    EXPECT_FALSE(InstanceLink::sendToRunning(name(), {QStringLiteral("/tmp/a.asm")}));
}

TEST_F(InstanceLinkTest, ALiveProgramKeepsItsNameAndALeftOverNameIsTakenOver) {
    {
        QFile leftOver(name());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    InstanceLink first(name());
    ASSERT_TRUE(first.listen()) << "a name left by a program that ended is taken over";

    InstanceLink second(name());
    EXPECT_FALSE(second.listen()) << "the running program keeps its name";
    const auto [answered, arguments] = handOver(first, {QStringLiteral("/tmp/a.asm")});
    EXPECT_TRUE(answered);
    EXPECT_EQ(arguments.size(), 1) << "the files still reach the first program";
}

} // namespace
} // namespace velkor
