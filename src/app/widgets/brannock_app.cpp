// Documents of the application: new, open, save, close, recent files.
#include "app/widgets/brannock_app.h"
#include "base/qt_text.h"

#include "app/widgets/source_document.h"
#include "base/source_file.h"
#include "editor/widgets/editor_view.h"
#include "mainwnd/widgets/child_frame.h"
#include "mainwnd/widgets/main_frame.h"
#include "mainwnd/widgets/mdi_client.h"
#include "settings/profile.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace velkor {

using namespace cmd;

namespace {

struct NewDocument {
    CBrannockView* view = nullptr;
    std::unique_ptr<CBrannockDoc> document;
};

NewDocument makeDocument(CMainFrame& frame) {
    NewDocument made;
    made.view = new CBrannockView;
    made.view->setNavigationTree(&frame.navigation());
    made.document = std::make_unique<CBrannockDoc>(made.view);
    return made;
}

} // namespace

CBrannockApp::CBrannockApp(CMainFrame& frame) : QObject(&frame), m_frame(frame) {
    const auto profile = OpenProfile();
    m_recentFiles.load(*profile);
    installCommands();
    noteRecent({});
}

void CBrannockApp::installCommands() {
    CommandActions& a = m_frame.actions();
    a.setHandler(ID_FILE_NEW, [this] { OnFileNew(); });
    a.setHandler(ID_FILE_OPEN, [this] { OnFileOpen(); });
    auto withDocument = [this] { return CommandState{activeDocument() != nullptr, std::nullopt}; };
    a.setHandler(ID_FILE_CLOSE, [this] {
        if (CChildFrame* child = m_frame.activeChild())
            child->close();
    });
    a.setUpdater(ID_FILE_CLOSE, withDocument);
    a.setHandler(ID_FILE_SAVE, [this] {
        if (CBrannockDoc* document = activeDocument(); document && document->DoFileSave())
            noteRecent(document->pathName());
    });
    a.setUpdater(ID_FILE_SAVE, withDocument);
    a.setHandler(ID_FILE_SAVE_AS, [this] {
        if (CBrannockDoc* document = activeDocument(); document && document->DoSaveAs())
            noteRecent(document->pathName());
    });
    a.setUpdater(ID_FILE_SAVE_AS, withDocument);
}

CBrannockDoc* CBrannockApp::activeDocument() const {
    CChildFrame* child = m_frame.activeChild();
    return child ? dynamic_cast<CBrannockDoc*>(&child->document()) : nullptr;
}

void CBrannockApp::OnFileNew() {
    NewDocument made = makeDocument(m_frame);
    made.document->OnNewDocument(m_template.nextUntitledTitle(),
                                 EditorSettingsFrom(m_frame.settings()));
    m_frame.addChild(new CChildFrame(std::move(made.document)));
}

void CBrannockApp::OnFileOpen() {
    const QString folder = qs(m_frame.settings().m_strWorkingPath);
    const QString path = QFileDialog::getOpenFileName(&m_frame, QStringLiteral("打开"), folder,
                                                      qs(DocumentTemplate::openFilter()));
    if (!path.isEmpty())
        OpenDocumentFile(QDir::toNativeSeparators(path).toStdString());
}

bool CBrannockApp::OpenDocumentFile(const std::string& path) {
    // A file already open is brought forward instead of being opened twice,
    // whatever name leads to it: two windows on one file leave one stale.
    const QString wanted = QFileInfo(qs(FindSourceFile(path))).canonicalFilePath();
    for (CChildFrame* child : m_frame.children()) {
        auto* document = dynamic_cast<CBrannockDoc*>(&child->document());
        if (document && !wanted.isEmpty() && !document->pathName().empty() &&
            QFileInfo(qs(document->pathName())).canonicalFilePath() == wanted) {
            child->ActivateFrame();
            m_frame.mdiClient()->setActiveSubWindow(child);
            return true;
        }
    }
    NewDocument made = makeDocument(m_frame);
    if (!made.document->OnOpenDocument(path, EditorSettingsFrom(m_frame.settings()))) {
        delete made.view;
        m_recentFiles.remove(path);
        noteRecent({});
        return false;
    }
    const std::string opened = made.document->pathName();
    m_frame.addChild(new CChildFrame(std::move(made.document)));
    noteRecent(opened);
    return true;
}

// Puts `path` (when given) at the front of the list, stores the list and
// shows it in the File menus.
void CBrannockApp::noteRecent(const std::string& path) {
    if (!path.empty()) {
        m_recentFiles.add(path);
        const auto profile = OpenProfile();
        m_recentFiles.save(*profile);
    }
    QStringList paths;
    for (const std::string& entry : m_recentFiles.entries())
        paths << qs(entry);
    m_frame.actions().setRecentFiles(
        paths, [this](const QString& chosen) { OpenDocumentFile(chosen.toStdString()); });
}

} // namespace velkor
