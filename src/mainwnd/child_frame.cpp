// Document windows.
#include "mainwnd/child_frame.h"

#include "editor/qsci/editor_view.h"
#include "mainwnd/commands.h"
#include "mainwnd/pictures.h"

#include <QCloseEvent>

namespace velkor {

CChildFrame::CChildFrame(std::unique_ptr<FrameDocument> document, QWidget* parent)
    : QMdiSubWindow(parent), m_document(std::move(document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(CommandIcon(cmd::ID_FILE_NEW));
    setWidget(m_document->view());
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
