// CColorCombo: a drop-down list of the 30 palette swatches, "Automatic" last
// in white on a dark fill. It only shows and selects; item i is palette entry
// i, and the dialog converts between entries and colours.
#pragma once

#include "editor/char_format.h"

#include <QComboBox>

namespace velkor {

// The system's window-text colour, for "Automatic".
ColourRef WindowTextColour();

class CColorCombo final : public QComboBox {
    Q_OBJECT

public:
    explicit CColorCombo(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velkor
