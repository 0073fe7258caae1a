// The GUI tests run inside one QApplication. Without a platform named in QT_QPA_PLATFORM
// they use the offscreen one, so that they never need a display. Qt's file dialogs keep their
// state (last folder, places, column and sidebar widths) in the user's configuration, shared
// by every Qt program: the tests get a configuration folder of their own, so that they neither
// start from what the user (or an earlier run) left nor change it.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QTemporaryDir configuration;
    if (configuration.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
