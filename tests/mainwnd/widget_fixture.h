// Fixture of the main window's widget tests: one QApplication for the
// process, and a settings store and framework profile of the test's own in a
// temporary folder, with a working folder already stored so that no command
// stops to ask for one.
#pragma once

#include "app/widgets/brannock_app.h"
#include "mainwnd/widgets/main_frame.h"
#include "settings/profile.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace velkor {

// Never destroyed: widgets' static caches must not outlive it at exit.
inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "velkor_widget_tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    return *application;
}

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(path("store.ini").toStdString());
        setProfileFile(path("profile.ini").toStdString());
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        const std::string working = QDir::toNativeSeparators(m_dir.path() + "/").toStdString();
        key.SetString("workingpath", working.c_str());
    }

    void TearDown() override {
        m_documents = nullptr;
        m_frame.reset();
        CRegistryKey::useDefaultStore();
        useDefaultProfile();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Answers every message box that comes up from now on with `button`.
    void answerMessageBoxes(QMessageBox::StandardButton button) {
        m_answer = button;
        QObject::disconnect(&m_boxWatch, nullptr, nullptr, nullptr);
        QObject::connect(&m_boxWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++m_boxesAnswered;
                box->done(m_answer);
            }
        });
        m_boxWatch.start(20);
    }

    // A main window with the application's document handling, shown.
    CMainFrame& makeFrame() {
        m_frame = std::make_unique<CMainFrame>();
        m_documents = new CBrannockApp(*m_frame);
        m_frame->resize(1024, 700);
        m_frame->show();
        QApplication::processEvents();
        return *m_frame;
    }

    void destroyFrame() {
        m_documents = nullptr;
        m_frame.reset();
    }

    // Lets queued work (the document area's activation rule) run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainFrame> m_frame;
    CBrannockApp* m_documents = nullptr; // owned by the frame
    QTimer m_boxWatch;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    int m_boxesAnswered = 0;
};

} // namespace velkor
