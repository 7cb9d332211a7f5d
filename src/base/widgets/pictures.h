// The program's own pictures, drawn in code: the 19x19 tool-bar buttons (which
// the menus show beside the same commands), the 16x16 images of the two trees
// and the Workspace tabs, the tiled background of the document area, the
// program icon. Each picture is drawn once and kept.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace velkor {

// The tool-bar image of a command; a null icon for commands without one.
QIcon CommandIcon(int commandId);

// Navigation tree images (sixteen, by the tree's image index: 0 root, 1-3 the
// groups, 7-9 the groups while selected, 5 procedure, 6 label, 10-15 variables
// DB, DW, DD, DQ, DT, EQU; 4 is unused).
QPixmap NavigationImage(int index);
// File tree images: 0 the project, 1 a closed folder, 2 an open folder.
QPixmap FileTreeImage(int index);
// Workspace tab images: 0 "定位", 1 "文件".
QPixmap WorkspaceTabImage(int index);
// The document area's background tile, 288x338 pixels of one colour.
QPixmap MdiBackgroundTile();
QIcon ApplicationIcon();
// The program icon at `size` pixels square (also the installed theme icon).
QPixmap ApplicationIconPicture(int size);

} // namespace velkor
