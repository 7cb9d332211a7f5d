// CBrannockDoc: one open assembly source. It keeps no text: it moves the
// file's bytes into its editor view when opening and the view's text into
// the file when saving, recomputes the view's build name after each save, and
// asks before closing only after a real edit that is not yet saved.
#pragma once

#include "app/widgets/message_box_prompts.h"
#include "mainwnd/widgets/child_frame.h"

#include <QString>

#include <cstddef>
#include <string>

namespace velkor {

struct EditorSettings;

class CBrannockDoc final : public FrameDocument {
public:
    // `view` is shown by the document's frame, which owns it.
    explicit CBrannockDoc(CBrannockView* view);

    CBrannockView* view() const override { return m_view; }
    std::string filePath() const override { return m_pathName; }

    // A new, empty document named `title` (Pollex1, ...).
    void OnNewDocument(const std::string& title, const EditorSettings& settings);
    // False when the file is missing or unreadable (the user was told) or a
    // large file was declined.
    bool OnOpenDocument(const std::string& path, const EditorSettings& settings);
    // Writes the view's text to `path`: the document's own file as it is, a
    // new name by SavePathFor. False, after telling the user, when the file
    // cannot be written; the old file and the modified state then stay.
    bool OnSaveDocument(const std::string& path);
    // Save under the current name, or ask for one when there is none yet.
    bool DoFileSave();
    // Ask for a name (the file dialog) and save there.
    bool DoSaveAs();

    bool SaveModified() override;
    bool isModified() const;

    const std::string& pathName() const { return m_pathName; }
    const std::string& title() const { return m_title; }

private:
    void SetBuildName(const std::string& path);
    void updateTitle();
    void noteSavedText();

    CBrannockView* m_view;
    MessageBoxPrompts m_prompts;
    std::string m_pathName;
    std::string m_title;
    std::size_t m_savedTextHash = 0;
};

} // namespace velkor
