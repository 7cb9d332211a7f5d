// The source-file rules' questions and notices as message boxes, with the
// owners, icons and buttons the rules name.
#pragma once

#include "base/user_prompts.h"

class QWidget;

namespace velkor {

class MessageBoxPrompts final : public UserPrompts {
public:
    // `view` owns the notice about the temporary name; may be null.
    explicit MessageBoxPrompts(QWidget* view = nullptr) : m_view(view) {}

    void fileNotFound() override;
    bool confirmLargeFile() override;
    void usingTempName() override;

private:
    QWidget* m_view;
};

} // namespace velkor
