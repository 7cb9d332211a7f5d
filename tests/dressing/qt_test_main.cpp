// The main of the dialog widget tests: one QApplication on the stack for the
// whole run, so that it is gone before Qt's own globals are torn down.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
