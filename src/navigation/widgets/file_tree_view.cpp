// The fixed project outline.
#include "navigation/widgets/file_tree_view.h"

#include "base/widgets/pictures.h"

namespace velkor {

CTreeViewFile::CTreeViewFile(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("FileTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    auto* project = new QTreeWidgetItem({QStringLiteral("Project Files")});
    project->setIcon(0, QIcon(FileTreeImage(0)));
    QFont bold = project->font(0);
    bold.setBold(true);
    project->setFont(0, bold);
    addTopLevelItem(project);
    QIcon folderIcon(FileTreeImage(1));
    folderIcon.addPixmap(FileTreeImage(2), QIcon::Selected);
    for (int i = 0; i < 3; ++i) {
        auto* folder = new QTreeWidgetItem({QStringLiteral("File Folder")});
        folder->setIcon(0, folderIcon);
        project->addChild(folder);
    }
    project->setExpanded(true);
}

} // namespace velkor
