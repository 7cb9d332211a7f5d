// CFolderPicker: the folder chooser used for the working folder (and later by
// the wizard and the options): a prompt, a folder tree that opens at a start
// folder, a status line naming the selected folder, OK and Cancel. Only
// folders of the file system can be chosen.
#pragma once

#include <QString>

class QWidget;

namespace velkor {

class CFolderPicker {
public:
    CFolderPicker(QWidget* owner, QString title);

    void SetStartFolder(const QString& path) { m_startFolder = path; }
    // True when the user chose a folder; Cancel keeps the former choice.
    bool Browse();
    QString GetFolder() const { return m_folder; }

private:
    QWidget* m_owner;
    QString m_title;
    QString m_startFolder;
    QString m_folder;
};

} // namespace velkor
