// The ASCII table: a caption-less modal picture of the codes 0 to 127, drawn
// by the program in black and white; a press anywhere closes it.
#pragma once

#include <QDialog>
#include <QImage>

namespace velkor {

// The picture, kAsciiPictureWidth x kAsciiPictureHeight pixels, one bit per pixel.
QImage AsciiTablePicture();

class CAsciiTableDialog final : public QDialog {
    Q_OBJECT

public:
    explicit CAsciiTableDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
};

} // namespace velkor
