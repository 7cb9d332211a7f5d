// Message boxes of the source-file rules.
#include "app/widgets/message_box_prompts.h"

#include <QMessageBox>

namespace velkor {

// Unlike the temporary-name notice, this box has no owner widget. It runs its own modal loop and
// returns only after the user presses Ok or closes it.
void MessageBoxPrompts::fileNotFound() {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kNotFoundCaption),
                    QString::fromUtf8(kNotFoundText), QMessageBox::Ok);
    box.exec();
}

// Only the Ok button counts as consent; Cancel, Escape or closing the box makes exec return
// something other than Ok, so the large file is declined.
bool MessageBoxPrompts::confirmLargeFile() {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kLargeFileCaption),
                    QString::fromUtf8(kLargeFileText), QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxPrompts::usingTempName() {
    QMessageBox::information(m_view, QString::fromUtf8(kTempNameCaption),
                             QString::fromUtf8(kTempNameText));
}

} // namespace velkor
