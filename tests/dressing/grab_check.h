// Shared by the dialog tests: saves a picture of a shown window for a person
// to look at, and checks what a person would see first: that no label, check
// box, radio button or push button is narrower than its text needs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace velkor {

inline void GrabAndCheckTexts(QWidget& window, const QString& pngPath) {
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(pngPath)) << pngPath.toStdString();
    const auto check = [](QWidget* widget, const QString& text) {
        if (!widget->isVisible() || text.isEmpty())
            return;
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
            << "clipped: " << text.toStdString();
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height())
            << "clipped: " << text.toStdString();
    };
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->wordWrap() && label->pixmap().isNull())
            check(label, label->text());
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Push buttons may be narrower than the style's preferred width as
        // long as their caption fits.
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->isVisible())
            EXPECT_GE(push->width(), push->fontMetrics().horizontalAdvance(push->text()) + 8)
                << "clipped: " << push->text().toStdString();
        else
            check(button, button->text());
    }
}

} // namespace velkor
