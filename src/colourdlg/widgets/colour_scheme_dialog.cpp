// The colour scheme dialog: rows framed like the old group boxes, loaded from
// the scheme when built, written back on an accepted OK.
#include "colourdlg/widgets/colour_scheme_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velkor {

CColorSelDlg::CColorSelDlg(QWidget* parent, ColourScheme& scheme,
                           std::function<bool(QWidget*)> confirmBold)
    : QDialog(parent), m_scheme(scheme), m_confirmBold(std::move(confirmBold)) {
    if (!m_confirmBold) {
        m_confirmBold = [](QWidget* owner) {
            return QMessageBox::warning(owner, QString::fromUtf8(kBoldWarningCaption),
                                        QString::fromUtf8(kBoldWarningText),
                                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    }
    setObjectName("ColourSchemeDialog");
    setWindowTitle(QString::fromUtf8(kColourDialogCaption));
    auto* layout = new QVBoxLayout(this);
    for (int row = 0; row < kColourRowCount; ++row) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Sunken);
        auto* rowLayout = new QHBoxLayout(frame);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        auto* label = new QLabel(QString::fromUtf8(kColourRows[row].label), frame);
        label->setMinimumWidth(
            label->fontMetrics().horizontalAdvance(QStringLiteral("伪操作指令")) + 8);
        Row& controls = m_rows[std::size_t(row)];
        controls.combo = new CColorCombo(frame);
        controls.combo->setMinimumWidth(120);
        controls.bold = new QCheckBox(QStringLiteral("粗体"), frame);
        controls.italic = new QCheckBox(QStringLiteral("斜体"), frame);
        rowLayout->addWidget(label);
        rowLayout->addWidget(controls.combo);
        rowLayout->addSpacing(8);
        rowLayout->addWidget(controls.bold);
        rowLayout->addWidget(controls.italic);
        rowLayout->addStretch(1);
        layout->addWidget(frame);
    }
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("cancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CColorSelDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const ColourDialogState state = LoadColourDialogState(m_scheme, WindowTextColour());
    for (int row = 0; row < kColourRowCount; ++row) {
        const Row& controls = m_rows[std::size_t(row)];
        controls.combo->setCurrentIndex(state[std::size_t(row)].entry);
        controls.bold->setChecked(state[std::size_t(row)].bold);
        controls.italic->setChecked(state[std::size_t(row)].italic);
    }
}

ColourDialogState CColorSelDlg::shownState() const {
    ColourDialogState state;
    for (int row = 0; row < kColourRowCount; ++row) {
        const Row& controls = m_rows[std::size_t(row)];
        state[std::size_t(row)] = {controls.combo->currentIndex(), controls.bold->isChecked(),
                                   controls.italic->isChecked()};
    }
    return state;
}

void CColorSelDlg::onOk() {
    const ColourDialogState state = shownState();
    if (NeedsBoldWarning(state) && !m_confirmBold(this))
        return; // the dialog stays open with the choices as they are
    SaveColourDialogState(state, m_scheme, WindowTextColour());
    accept();
}

bool RunColourSchemeDialog(QWidget* parent, ColourScheme& scheme) {
    CColorSelDlg dialog(parent, scheme);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace velkor
