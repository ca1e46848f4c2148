// Rich message content built by hand with libprotobuf (as the gateway simulator builds it) and
// decoded by our records.

#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/common_data.pb.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_content.pb.h"
#include "tests/shared/qt_printers.h"

#include <gtest/gtest.h>

namespace proto {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::Literals::StringLiterals;
namespace wire = tovik::wire;

// Serialized protobuf data may contain zero bytes; going through std::string keeps the length, so
// nothing is cut off at the first one.
Bytes bytesOf(const google::protobuf::Message& message) {
    return QByteArray::fromStdString(message.SerializeAsString());
}

// Sends one span of each kind and checks that each arrives as the matching alternative of the
// entity variant, in the order added.
TEST(ContentFromLibprotobuf, TextWithEverySpanKind) {
    wire::Content sent;
    wire::Text* text = sent.mutable_text();
    text->set_text("Hi 😀 @ann see x.io");
    wire::TextEntity* bold = text->add_entities();
    bold->set_offset(0);
    bold->set_length(2);
    bold->set_decoration(wire::TEXT_ENTITY_DECORATION_BOLD);
    wire::TextEntity* mention = text->add_entities();
    // Offsets count UTF-16 units, as QString does. The emoji takes two, at 3 and 4, so the mention
    // starts at 6 and the link at 15. Counting code points would give 5 and 14.
    mention->set_offset(6);
    mention->set_length(4);
    mention->mutable_mention()->set_uid(77);
    wire::TextEntity* link = text->add_entities();
    link->set_offset(15);
    link->set_length(4);
    link->mutable_hyperlink()->set_url("https://x.io");

    const Content content = Content::fromBytes(bytesOf(sent));
    const Text& got = std::get<ContentContentText>(content.content()).text;
    EXPECT_EQ(got.text(), u"Hi 😀 @ann see x.io"_s);
    ASSERT_EQ(got.entities().size(), 3u);
    // The expected value is wrapped in the variant type, so one comparison covers both the kind of
    // span and the decoration.
    EXPECT_EQ(got.entities()[0].entity(),
              TextEntityEntity(TextEntityEntityDecoration{TextEntityDecoration::bold}));
    EXPECT_EQ(std::get<TextEntityEntityMention>(got.entities()[1].entity()).mention.uid(), 77);
    EXPECT_EQ(got.entities()[1].offset(), 6);
    EXPECT_EQ(std::get<TextEntityEntityHyperlink>(got.entities()[2].entity()).hyperlink.url(),
              u"https://x.io"_s);
}

// Covers the three media kinds, which nest their files to different depths: an image and a
// document go through a media file to the file info, while a voice holds the file info directly.
TEST(ContentFromLibprotobuf, MediaWithFilesThumbnailsAndCaptions) {
    wire::Content sent;
    wire::Image* image = sent.mutable_image();
    wire::MediaFile* media = image->mutable_file();
    media->set_width(4032);
    media->set_height(3024);
    media->set_filetype("image/webp");
    wire::FileInfo* file = media->mutable_file();
    file->set_fileid("f-1");
    // 5 << 32 has no bits in the low half, so a size cut to 32 bits would read as 0.
    file->set_size(int64_t{5} << 32);
    file->set_key(std::string(32, '\x01'));
    file->set_iv(std::string(16, '\x02'));
    file->set_checksum(std::string(16, '\x03'));
    file->set_name("photo.webp");
    // The explicit length is needed because the data begins with a zero byte; without it the
    // string would end there and be empty. The expectation below builds its QByteArray the same
    // way.
    image->mutable_thumbnail()->set_thumbdata(std::string("\x00\xff\x10", 3));
    image->mutable_caption()->set_text("a caption");

    const Content content = Content::fromBytes(bytesOf(sent));
    const Image& got = std::get<ContentContentImage>(content.content()).image;
    EXPECT_EQ(got.file().width(), 4032);
    EXPECT_EQ(got.file().fileType(), u"image/webp"_s);
    EXPECT_EQ(got.file().file().size(), std::int64_t{5} << 32);
    EXPECT_EQ(got.file().file().key().size(), 32);
    EXPECT_EQ(got.file().file().name(), u"photo.webp"_s);
    EXPECT_EQ(got.thumbnail().thumbData(), Bytes(QByteArray("\x00\xff\x10", 3)));
    // Only the inline data was sent, so the thumbnail must not claim a file.
    EXPECT_FALSE(got.thumbnail().hasThumbFile());
    EXPECT_EQ(got.caption().text(), u"a caption"_s);

    wire::Content voiceSent;
    wire::Voice* voice = voiceSent.mutable_voice();
    voice->mutable_file()->set_fileid("v-1");
    voice->set_duration(2500);
    voice->set_waveform(std::string("\x01\x02\x03\x04", 4));
    // Copied by value, because the decoded Content is a temporary that is gone when this statement
    // ends.
    const Voice gotVoice =
        std::get<ContentContentVoice>(Content::fromBytes(bytesOf(voiceSent)).content()).voice;
    EXPECT_EQ(gotVoice.file().fileId(), u"v-1"_s);
    EXPECT_EQ(gotVoice.duration(), 2500);
    EXPECT_EQ(gotVoice.waveform().size(), 4);

    wire::Content documentSent;
    // The three calls step from the content's file kind to its media file and then to the file
    // info that holds the name.
    documentSent.mutable_file()->mutable_file()->mutable_file()->set_name("report.pdf");
    const File document =
        std::get<ContentContentFile>(Content::fromBytes(bytesOf(documentSent)).content()).file;
    EXPECT_EQ(document.file().file().name(), u"report.pdf"_s);
    // The sender never set a width, so the media file decodes without one even though the record
    // itself is present.
    EXPECT_FALSE(document.file().hasWidth());
}

// A message carries its content as an opaque byte field, so reading the text takes two decodes:
// first the message, then the bytes of content().
TEST(ContentFromLibprotobuf, AReplyCarriesItsContentBytes) {
    wire::Content body;
    body.mutable_text()->set_text("yes");
    wire::Message sent;
    sent.set_dialogid("G-5");
    sent.set_messageid(41);
    sent.set_type(wire::MESSAGE_TYPE_NORMAL);
    sent.set_senderuid(7);
    // Too large for 32 bits, so this also checks that timestamps keep their full width.
    sent.set_timestamp(1700000000123);
    sent.set_content(body.SerializeAsString());
    sent.set_repliedmessageid(40);
    sent.set_clientmessageid("c-9");

    const Message message = Message::fromBytes(bytesOf(sent));
    EXPECT_EQ(message.dialogId(), u"G-5"_s);
    EXPECT_EQ(message.repliedMessageId(), 40);
    EXPECT_EQ(message.timestamp(), 1700000000123);
    EXPECT_EQ(message.clientMessageId(), u"c-9"_s);
    // Asked before type(), since a getter may store the default it returns.
    EXPECT_FALSE(message.hasType()); // proto3 leaves the first member out; it reads as normal
    EXPECT_EQ(message.type(), MessageType::normal);
    // The inner bytes must arrive unchanged for this second decode to find the text again.
    const Content content = Content::fromBytes(message.content());
    EXPECT_EQ(std::get<ContentContentText>(content.content()).text.text(), u"yes"_s);
}

// Sends a red packet with two drawn shares, the receiver's own share and a finish time, and checks
// that repeated, nested and absent fields stay apart.
TEST(ContentFromLibprotobuf, AnEnvelopeWithDrawnShares) {
    wire::Lottery sent;
    sent.set_id("L-1");
    sent.set_dialogid("G-5");
    sent.set_total(3);
    sent.set_finishedat(1700000000000);
    wire::LotteryRedPacket* packet = sent.mutable_redpacket();
    packet->set_title("Happy new year");
    packet->set_amount(1000);
    packet->set_random(true);
    packet->set_drawncount(2);
    for (const int uid : {7, 8}) {
        wire::LotteryRedPacketShare* share = packet->add_results();
        share->set_uid(uid);
        // Gives 70 for uid 7 and 80 for uid 8, so the amount alone tells the shares apart and
        // shows that their order is kept.
        share->set_amount(uid * 10);
    }
    packet->mutable_myshare()->set_uid(8);

    const Lottery lottery = Lottery::fromBytes(bytesOf(sent));
    EXPECT_EQ(lottery.total(), 3);
    EXPECT_TRUE(lottery.hasFinishedAt());
    const LotteryRedPacket& got = std::get<LotteryContentRedPacket>(lottery.content()).redPacket;
    EXPECT_EQ(got.title(), u"Happy new year"_s);
    EXPECT_TRUE(got.random());
    // includeSender was not sent, and the has-check must report that instead of treating it as a
    // plain false.
    EXPECT_FALSE(got.hasIncludeSender());
    ASSERT_EQ(got.results().size(), 2u);
    EXPECT_EQ(got.results()[1].amount(), 80);
    EXPECT_TRUE(got.hasMyShare());
    EXPECT_EQ(got.myShare().uid(), 8);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
