/*
 * Builds one-line message previews and the lines for group and contact events. Fixed previews come
 * straight from pick(), while event lines join the caller's names to translated fragments. Plain
 * joining is used rather than numbered placeholders, so a name containing "%1" appears as typed.
 * The fragments carry their own spaces and punctuation, and trimming them would run words
 * together.
 */
#include "app/l10n/texts/preview_texts.h"

namespace tovik {

QString PreviewTexts::you() const {
    return pick(u"You", u"你");
}

QString PreviewTexts::previewRedEnvelope() const {
    return pick(u"[Red envelope]", u"[红包]");
}

QString PreviewTexts::previewPhoto() const {
    return pick(u"[Photo]", u"[图片]");
}

QString PreviewTexts::previewVideo() const {
    return pick(u"[Video]", u"[视频]");
}

QString PreviewTexts::previewFile() const {
    return pick(u"[File]", u"[文件]");
}

QString PreviewTexts::previewAudio() const {
    return pick(u"[Audio]", u"[音频]");
}

// The separator is translated too: English uses a colon and a space, Chinese a full-width colon
// without one. "Ann" and "[Photo]" give "Ann: [Photo]" or "Ann：[Photo]".
QString PreviewTexts::previewWithSender(const QString& name, const QString& preview) const {
    return name + pick(u": ", u"：") + preview;
}

QString PreviewTexts::systemMemberJoined(const QString& names) const {
    return names + pick(u" joined the group", u" 加入了群组");
}

// The names sit in the middle, so the sentence is split into two separately translated halves;
// change both together.
QString PreviewTexts::systemContactAdded(const QString& names) const {
    return pick(u"You and ", u"你和 ") + names + pick(u" are now contacts", u" 成为联系人");
}

QString PreviewTexts::systemGroupCreated(const QString& name) const {
    return name + pick(u" created the group", u" 创建了群组");
}

// The first argument is who acted and the second who was removed. Both are strings, so swapping
// them compiles and reverses the meaning.
QString PreviewTexts::systemMemberRemoved(const QString& name, const QString& names) const {
    return name + pick(u" removed ", u" 移除了 ") + names;
}

QString PreviewTexts::systemMemberLeft(const QString& name) const {
    return name + pick(u" left the group", u" 退出了群组");
}

// The opening quote belongs to the translated fragment, and the closing one is added after the
// group name because it is the same in both languages. Change one and the other must follow.
QString PreviewTexts::systemGroupNameChanged(const QString& name, const QString& groupName) const {
    return name + pick(u" changed the group name to \"", u" 将群名修改为 \"") + groupName + u'"';
}

QString PreviewTexts::systemGroupAvatarChanged(const QString& name) const {
    return name + pick(u" changed the group photo", u" 修改了群头像");
}

QString PreviewTexts::systemGroupOwnerChanged(const QString& name) const {
    return name + pick(u" transferred group ownership", u" 转让了群主");
}

QString PreviewTexts::systemGroupDismissed(const QString& name) const {
    return name + pick(u" dismissed the group", u" 解散了群组");
}

// Uses curly quotes, split as in systemGroupNameChanged(). An empty preview would leave an empty
// pair of quotes; systemSomeMessagePinned() words the event without one.
QString PreviewTexts::systemMessagePinned(const QString& name, const QString& preview) const {
    return name + pick(u" pinned “", u" 置顶了“") + preview + u'”';
}

QString PreviewTexts::systemSomeMessagePinned(const QString& name) const {
    return name + pick(u" pinned a message", u" 置顶了一条消息");
}

QString PreviewTexts::youJoinedTheGroup() const {
    return pick(u"You joined the group", u"你已加入群聊");
}

} // namespace tovik
