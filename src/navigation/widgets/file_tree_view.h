// CTreeViewFile: the file tree of the Workspace's "文件" tab, a fixed outline
// ("Project Files" with three "File Folder" items) with no project behind it.
#pragma once

#include <QTreeWidget>

namespace velkor {

class CTreeViewFile final : public QTreeWidget {
    Q_OBJECT

public:
    explicit CTreeViewFile(QWidget* parent = nullptr);
};

} // namespace velkor
