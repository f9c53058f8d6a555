#include "launcher/compiled_interface.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlprivate.h>

#include <gtest/gtest.h>

namespace zan::launcher {
namespace {

QString const interface_dir = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// A copy of one interface file in a bundle's folder of its own.
QString copy_into(QTemporaryDir const& bundle, QString const& relative)
{
    auto const target = bundle.filePath(relative);
    QDir{}.mkpath(QFileInfo{ target }.path());
    EXPECT_TRUE(QFile::copy(interface_dir + u'/' + relative, target)) << relative.toStdString();
    return target;
}

TEST(compiled_interface,
     the_bundle_s_unchanged_files_get_their_units_and_others_are_compiled_as_before)
{
    QTemporaryDir bundle;
    auto const row = copy_into(bundle, QStringLiteral("Zan/Ui/HistoryPanel.qml"));
    // The interface ships no script now; a second file of the same folder
    // stands for one that goes away.
    auto const gone = copy_into(bundle, QStringLiteral("Zan/Ui/LogPanel.qml"));
    auto const main = copy_into(bundle, QStringLiteral("Zan/Composer/Main.qml"));
    use_compiled_interface(bundle.path() + QStringLiteral("/./"));

    for (auto const& file : { row, gone, main }) {
        auto const* unit = compiled_unit_for(QUrl::fromLocalFile(file));
        ASSERT_NE(unit, nullptr) << file.toStdString();
        EXPECT_NE(unit->qmlData, nullptr);
    }
    EXPECT_NE(compiled_unit_for(QUrl::fromLocalFile(row)),
              compiled_unit_for(QUrl::fromLocalFile(main)));

    // Another bundle's file, a resource, a file the build did not know, a
    // file gone and a file edited since the build.
    QTemporaryDir elsewhere;
    auto const other = copy_into(elsewhere, QStringLiteral("Zan/Ui/HistoryPanel.qml"));
    EXPECT_EQ(compiled_unit_for(QUrl::fromLocalFile(other)), nullptr);
    EXPECT_EQ(compiled_unit_for(QUrl{ QStringLiteral("qrc:/Zan/Ui/HistoryPanel.qml") }), nullptr);
    EXPECT_EQ(
      compiled_unit_for(QUrl::fromLocalFile(bundle.filePath(QStringLiteral("Zan/Ui/New.qml")))),
      nullptr);
    QFile::remove(gone);
    EXPECT_EQ(compiled_unit_for(QUrl::fromLocalFile(gone)), nullptr);
    QFile edited{ row };
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("// edited\n");
    edited.close();
    EXPECT_EQ(compiled_unit_for(QUrl::fromLocalFile(row)), nullptr)
      << "an edited file would run its old code";
}

} // namespace
} // namespace zan::launcher
