// Brannock is the product's internal code name; CBrannockApp, CBrannockDoc and
// CBrannockView are the application, document and view classes.
// CBrannockApp: the application's document handling on top of the main
// window: File New (Pollex1, Pollex2, ...), File Open, opening a path (the
// command line, the recent-file list), Close, Save and Save As, and the
// recent-file list of ten entries kept in the framework's profile.
#pragma once

#include "app/document_template.h"
#include "app/recent_file_list.h"

#include <QObject>

#include <string>

namespace velkor {

class CBrannockDoc;
class CMainFrame;

class CBrannockApp final : public QObject {
    Q_OBJECT

public:
    explicit CBrannockApp(CMainFrame& frame);

    void OnFileNew();
    void OnFileOpen();
    // False when the file could not be opened (the user was told).
    bool OpenDocumentFile(const std::string& path);

    const RecentFileList& recentFiles() const { return m_recentFiles; }
    CBrannockDoc* activeDocument() const;

private:
    void installCommands();
    void noteRecent(const std::string& path);

    CMainFrame& m_frame;
    DocumentTemplate m_template;
    RecentFileList m_recentFiles;
};

} // namespace velkor
