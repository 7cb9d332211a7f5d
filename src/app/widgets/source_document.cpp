// Opening, saving and the save question of a source document.
#include "app/widgets/source_document.h"
#include "base/qt_text.h"

#include "app/document_template.h"
#include "base/build_name.h"
#include "base/source_file.h"
#include "editor/widgets/editor_view.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>

#include <functional>

namespace velkor {

CBrannockDoc::CBrannockDoc(CBrannockView* view) : m_view(view), m_prompts(view) {}

void CBrannockDoc::OnNewDocument(const std::string& title, const EditorSettings& settings) {
    m_title = title;
    updateTitle();
    m_view->OnInitialUpdate(settings);
    SetBuildName({});
    noteSavedText();
}

bool CBrannockDoc::OnOpenDocument(const std::string& path, const EditorSettings& settings) {
    const OpenedSource opened = OpenSourceFile(path, m_prompts);
    if (opened.outcome == OpenOutcome::ReadFailed)
        QMessageBox::warning(nullptr, QStringLiteral("Velkor"),
                             QStringLiteral("无法读取文件 %1: %2").arg(qs(path), qs(opened.error)));
    if (opened.outcome != OpenOutcome::Opened)
        return false;
    // The file actually read is the one every later save goes to.
    m_pathName = opened.readPath;
    m_title = fileNameOf(m_pathName);
    updateTitle();
    m_view->insertLoadedText(opened.text);
    m_view->OnInitialUpdate(settings);
    SetBuildName({});
    noteSavedText();
    return true;
}

bool CBrannockDoc::OnSaveDocument(const std::string& path) {
    // The document's own file is written where it is, in the case it has; only
    // a new name gets the save rules (the ".asm" extension).
    const std::string target = path == m_pathName ? path : SavePathFor(path);
    const SavedSource saved = SaveSourceFile(target, m_view->text());
    if (!saved.ok) {
        QMessageBox::warning(m_view, QStringLiteral("Velkor"), qs(saved.error));
        return false;
    }
    noteSavedText();
    m_pathName = saved.path;
    m_title = fileNameOf(saved.path);
    updateTitle();
    SetBuildName(saved.path);
    return true;
}

bool CBrannockDoc::DoFileSave() {
    if (m_pathName.empty())
        return DoSaveAs();
    return OnSaveDocument(m_pathName);
}

bool CBrannockDoc::DoSaveAs() {
    QString suggested = qs(m_pathName.empty() ? m_title : m_pathName);
    const QString path = QFileDialog::getSaveFileName(m_view, QStringLiteral("另存为"), suggested,
                                                      qs(DocumentTemplate::openFilter()));
    if (path.isEmpty())
        return false;
    return OnSaveDocument(QDir::toNativeSeparators(path).toStdString());
}

// The text as last loaded or saved, to tell a real change from edits that
// were undone again.
void CBrannockDoc::noteSavedText() {
    m_savedTextHash = std::hash<std::string>{}(m_view->text());
}

bool CBrannockDoc::isModified() const {
    return std::hash<std::string>{}(m_view->text()) != m_savedTextHash;
}

// Only an edit (m_nEditKind) that left the text unlike the file makes the
// question worth asking.
bool CBrannockDoc::SaveModified() {
    if (m_view->editKind() == 0 || !isModified())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor"),
                    QStringLiteral("是否保存对 %1 的修改?").arg(qs(m_title)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_view);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void CBrannockDoc::SetBuildName(const std::string& path) {
    m_view->setBuildName(velkor::SetBuildName(path, {m_pathName, m_title}, m_prompts));
}

void CBrannockDoc::updateTitle() {
    m_view->setWindowTitle(qs(m_title));
    if (auto* frame = qobject_cast<QMdiSubWindow*>(m_view->parentWidget()))
        frame->setWindowTitle(qs(m_title));
}

} // namespace velkor
