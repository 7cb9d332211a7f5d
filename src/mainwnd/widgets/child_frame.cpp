// Document windows.
#include "mainwnd/widgets/child_frame.h"

#include "base/commands.h"
#include "base/widgets/pictures.h"
#include "editor/widgets/editor_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

namespace velkor {

CChildFrame::CChildFrame(std::unique_ptr<FrameDocument> document, QWidget* parent)
    : QMdiSubWindow(parent), m_document(std::move(document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(CommandIcon(cmd::ID_FILE_NEW));
    setWidget(m_document->view());
    // The program's accelerators are the main window's: the frame's own menu
    // (restore, move, close...) takes no keys, so Ctrl+W stays the wizard's.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions())
            action->setShortcuts({});
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::ActivateFrame() {
    showMaximized();
    if (CBrannockView* editor = view())
        editor->setFocus();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (!m_document->SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace velkor
