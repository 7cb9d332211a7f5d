// The editor widget and assistive technology: without a client it answers with a plain
// interface (QScintilla's own one counts the characters from the start of the text at every
// caret move); once a client is active the text is readable through QScintilla's interface,
// and a plain one again after the client has gone.
#include "widget_checks.h"

#include <QAccessible>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace velkor;
using namespace velkor::testing;

namespace {

TEST(EditorAccessibility, TextInterfaceOnlyWhileAClientIsActive) {
    ASSERT_FALSE(QAccessible::isActive());
    const auto control = makeWidgetControl("MOV AX, BX\r\nINT 21H\r\n");
    control->widget().show();
    QWidget* widget = &control->widget();

    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->role(), QAccessible::EditableText);
    EXPECT_EQ(plain->textInterface(), nullptr);

    QAccessible::setActive(true);
    QAccessibleInterface* full = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(full, nullptr);
    QAccessibleTextInterface* text = full->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), "MOV AX, BX\r\nINT 21H\r\n");

    QAccessible::setActive(false);
    QAccessibleInterface* again = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textInterface(), nullptr);
}

} // namespace
