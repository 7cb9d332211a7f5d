// CChildFrame: the window of one open document inside the document area,
// always shown maximised. It asks its document before it closes.
#pragma once

#include <QMdiSubWindow>

#include <memory>
#include <string>

namespace velkor {

class CBrannockView;

// What a child frame needs from its document.
class FrameDocument {
public:
    virtual ~FrameDocument() = default;
    virtual CBrannockView* view() const = 0;
    // The file the document was opened from or saved to; empty before the first save.
    virtual std::string filePath() const = 0;
    // False when the user cancels closing (the save question).
    virtual bool SaveModified() = 0;
};

class CChildFrame final : public QMdiSubWindow {
    Q_OBJECT

public:
    // Takes the document; the view becomes the frame's widget.
    explicit CChildFrame(std::unique_ptr<FrameDocument> document, QWidget* parent = nullptr);
    ~CChildFrame() override;

    FrameDocument& document() const { return *m_document; }
    CBrannockView* view() const { return m_document->view(); }
    // Every document window is shown maximised, whatever was asked for.
    void ActivateFrame();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<FrameDocument> m_document;
};

} // namespace velkor
