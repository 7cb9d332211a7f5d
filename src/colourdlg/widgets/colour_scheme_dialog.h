// CColorSelDlg, "自定义语法着色": one row per colour class with a swatch
// combo and bold and italic boxes. It edits the scheme it is given in place,
// only on OK and only after the bold warning was accepted.
// RunColourSchemeDialog is the dialog part of command 32776.
#pragma once

#include "colourdlg/palette.h"
#include "colourdlg/widgets/colour_combo.h"

#include <QDialog>

#include <functional>

class QCheckBox;

namespace velkor {

class CColorSelDlg final : public QDialog {
    Q_OBJECT

public:
    // `confirmBold` answers the bold warning (true: keep bold); empty for the
    // program's message box.
    CColorSelDlg(QWidget* parent, ColourScheme& scheme,
                 std::function<bool(QWidget*)> confirmBold = {});

    ColourDialogState shownState() const;
    CColorCombo* combo(int row) const { return m_rows[std::size_t(row)].combo; }
    QCheckBox* boldBox(int row) const { return m_rows[std::size_t(row)].bold; }
    QCheckBox* italicBox(int row) const { return m_rows[std::size_t(row)].italic; }

private:
    void onOk();

    struct Row {
        CColorCombo* combo = nullptr;
        QCheckBox* bold = nullptr;
        QCheckBox* italic = nullptr;
    };
    ColourScheme& m_scheme;
    std::function<bool(QWidget*)> m_confirmBold;
    std::array<Row, kColourRowCount> m_rows;
};

// Command 32776's dialog over `scheme`. True on OK, when the scheme holds the
// edited classes: the caller then recolours the whole text keeping selection
// and scroll position. After OK and after Cancel alike the caller stores the
// seven classes (ColourScheme::StoreAll).
bool RunColourSchemeDialog(QWidget* parent, ColourScheme& scheme);

} // namespace velkor
