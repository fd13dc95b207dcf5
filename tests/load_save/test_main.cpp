#include <QCoreApplication>
#include <gtest/gtest.h>

// QProcess wants an application object, as in the editor.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
