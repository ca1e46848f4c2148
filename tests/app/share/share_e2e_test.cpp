// The share window against the simulator's demo world while the program runs: alice signs in
// through the program, then a share of a photo captioned "hello" reaches bob as one photo, and a
// text share preselected on the group reaches the group. The share reads the program's databases
// read-only while the program holds its write connection, and leaves nothing in its staging folder.

#include "app/core/files/file_io.h"
#include "app/widgets/buttons.h"
#include "app/widgets/search_field.h"
#include "tests/app/share/share_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using ShareEndToEndTest = ShareWindowFixture;

TEST_F(ShareEndToEndTest, APhotoReachesBobAndATextReachesTheGroup) {
    signInThroughTheProgram();
    const QString photo = photoFile();
    const qint64 photoSize = QFileInfo(photo).size();
    const QString bob = directDialogOf("alice", "bob");
    const auto before = messagesOf(bob).size();

    // orvane-share --text hello photo.jpg
    openShare(vexo::ValueMap{
        {QStringLiteral("items"),
         vexo::ValueList{vexo::ValueMap{{QStringLiteral("text"), QStringLiteral("hello")}},
                         vexo::ValueMap{{QStringLiteral("path"), photo},
                                        {QStringLiteral("name"), QStringLiteral("photo.jpg")},
                                        {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")},
                                        {QStringLiteral("sizeBytes"), photoSize}}}}});
    ASSERT_TRUE(waitUntil([&] { return shareApp->session().state() == ShareState::ready; }));
    EXPECT_EQ(picker().captionField()->toPlainText(), QStringLiteral("hello"));
    QTest::keyClicks(&picker().searchField()->input(), QStringLiteral("Bob"));
    ASSERT_EQ(picker().chatList()->rows().size(), 1U);
    clickRow(QStringLiteral("Bob"));
    ASSERT_TRUE(picker().model().canSend());
    QTest::mouseClick(picker().sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->calls.contains(QStringLiteral("complete")); }));
    EXPECT_EQ(host->calls.count(QStringLiteral("complete")), 1);

    const auto toBob = messagesOf(bob);
    ASSERT_EQ(toBob.size(), before + 1);
    const auto content = proto::Content::fromBytes(toBob.back().content());
    const auto& image = std::get<proto::ContentContentImage>(content.content()).image;
    EXPECT_EQ(image.caption().text(), QStringLiteral("hello"));
    const proto::FileInfo& file = image.file().file();
    EXPECT_EQ(file.size(), photoSize);
    EXPECT_EQ(file.checksum().toByteArray(), files::md5OfFileNow(photo));
    EXPECT_EQ(sim->storedFile(file.fileId()),
              runTask(vexo::XCrypto::encryptRangeFallback(
                  file.iv().toByteArray(), file.key().toByteArray(), photo, 0, photoSize)));
    EXPECT_TRUE(QDir(staging()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // orvane-share --text "just text" --to <Tea Room>
    const QString group = groupDialogNamed(QStringLiteral("Tea Room"));
    ASSERT_FALSE(group.isEmpty());
    const auto groupBefore = messagesOf(group).size();
    shareApp.reset();
    openShare(vexo::ValueMap{
        {QStringLiteral("items"),
         vexo::ValueList{vexo::ValueMap{{QStringLiteral("text"), QStringLiteral("just text")}}}},
        {QStringLiteral("conversationId"), group}});
    ASSERT_TRUE(waitUntil([&] { return picker().model().canSend(); }));
    EXPECT_EQ(picker().model().selected(), QStringList{group});
    QTest::mouseClick(picker().sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->calls.contains(QStringLiteral("complete")); }));
    const auto toGroup = messagesOf(group);
    ASSERT_EQ(toGroup.size(), groupBefore + 1);
    EXPECT_EQ(std::get<proto::ContentContentText>(
                  proto::Content::fromBytes(toGroup.back().content()).content())
                  .text.text(),
              QStringLiteral("just text"));
    shareApp.reset();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
