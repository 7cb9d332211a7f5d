// The folder chooser dialog.
#include "base/widgets/folder_picker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velkor {

CFolderPicker::CFolderPicker(QWidget* owner, QString title)
    : m_owner(owner), m_title(std::move(title)) {}

// A new modal dialog is built on each call. All its widgets are children of the dialog on the
// stack, so they are destroyed when Browse returns.
bool CFolderPicker::Browse() {
    QDialog dialog(m_owner);
    dialog.setObjectName("FolderPicker");
    dialog.setWindowTitle(QStringLiteral("浏览文件夹"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(m_title, &dialog);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    auto* model = new QFileSystemModel(&dialog);
    // Only folders and drives are listed, without "." and "..", so nothing the user selects can be
    // a plain file.
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setRootPath(QDir::rootPath());
    auto* tree = new QTreeView(&dialog);
    tree->setModel(model);
    // Every column after the name (size, type, date) is hidden.
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    tree->header()->hide();
    layout->addWidget(tree, 1);

    auto* status = new QLabel(&dialog);
    status->setObjectName("FolderPickerStatus");
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The status line and the OK button follow the current index. An invalid index, as when the
    // start folder is unset or not found, empties the status line and disables OK, so OK can only
    // accept a real folder.
    auto showSelection = [&](const QModelIndex& index) {
        const QString path = index.isValid() ? model->filePath(index) : QString();
        status->setText(QDir::toNativeSeparators(path));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!path.isEmpty());
    };
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [&](const QModelIndex& current) { showSelection(current); });
    // The start folder may use either separator style. A path the model does not know gives an
    // invalid index, and the tree then opens with nothing selected.
    const QModelIndex start = model->index(QDir::fromNativeSeparators(m_startFolder));
    if (start.isValid()) {
        tree->setCurrentIndex(start);
        tree->scrollTo(start);
    }
    showSelection(start);
    dialog.resize(420, 460);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The folder is read again after exec, from the tree's current index. An empty path returns
    // false and leaves m_folder as it was.
    const QString chosen = model->filePath(tree->currentIndex());
    if (chosen.isEmpty())
        return false;
    // Stored with native separators, in the same form the status line showed.
    m_folder = QDir::toNativeSeparators(chosen);
    return true;
}

} // namespace velkor
