/*
 * Checks when temporary drawing files are deleted. Three real files are registered with one shared
 * PickerDrawings, one of them is handed to a send, and the disk is checked while a holder remains
 * and again after the last one is gone.
 */
#include "app/core/platform/private_temp_root.h"
#include "app/services/picker_drawings.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

QString writtenFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("png") == 3) << path.toStdString();
    return path;
}

TEST(PickerDrawings, GoWithTheirLastHolderExceptWhatASendTookOrTheProgramDidNotMake) {
    const test::TempDataRoot home;
    const QTemporaryDir elsewhere;
    const QString compose = PrivateTempRoot::open().folder(PrivateTempRoot::kCompose);
    const QString left = writtenFile(compose + QStringLiteral("/draw_1.png"));
    const QString sent = writtenFile(compose + QStringLiteral("/draw_2.png"));
    // Lies outside the compose folder, so it shows that registering a path is not enough to get
    // the file deleted.
    const QString foreign = writtenFile(elsewhere.filePath(QStringLiteral("draw_3.png")));
    {
        auto drawings = std::make_shared<PickerDrawings>();
        for (const QString& drawing : {left, sent, foreign}) {
            drawings->stored(drawing);
        }
        // A second owner of the same object: the reset below drops the first, and the deletion is
        // due when this one leaves the block.
        auto heldBySend = drawings;
        heldBySend->takenBySend(sent);
        drawings.reset();
        EXPECT_TRUE(QFile::exists(left)) << "a holder is left: the drawings stay";
    }
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(sent)) << "the send's export deletes it";
    EXPECT_TRUE(QFile::exists(foreign)) << "only the program's own temporary files are deleted";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
