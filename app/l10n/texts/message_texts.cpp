/*
 * Words what surrounds a message: its links, quoted content, pinned banner, menu and day stamps.
 * Each method returns one of two literals through pick(), with no arguments and no state, so
 * deciding which text applies, such as whether a day is today or yesterday, is left to the caller.
 */
#include "app/l10n/texts/message_texts.h"

namespace tovik {

QString MessageTexts::openLinkQuestion() const {
    return pick(u"Open this link?", u"打开此链接？");
}

QString MessageTexts::openLinkAction() const {
    return pick(u"Open", u"打开");
}

// Chinese uses 拷贝 for links, here and in linkCopied(), but 复制 in messageCopyAction(), so the
// confirmation matches this action's verb.
QString MessageTexts::copyLinkAction() const {
    return pick(u"Copy link", u"拷贝链接");
}

QString MessageTexts::openingLink() const {
    return pick(u"Opening link", u"正在打开链接");
}

QString MessageTexts::linkCopied() const {
    return pick(u"Copied", u"已拷贝");
}

// Quoted content is named without brackets; the one-line previews in PreviewTexts put the same
// kinds in square brackets.
QString MessageTexts::quotedRedEnvelope() const {
    return pick(u"Red envelope", u"红包");
}

QString MessageTexts::quotedPhoto() const {
    return pick(u"Photo", u"图片");
}

QString MessageTexts::quotedVideo() const {
    return pick(u"Video", u"视频");
}

QString MessageTexts::quotedAudio() const {
    return pick(u"Audio", u"音频");
}

QString MessageTexts::quotedFile() const {
    return pick(u"File", u"文件");
}

// Chinese has the same word here and in messagePinAction(), but English separates the state
// "Pinned" from the action "Pin", so one text cannot serve both.
QString MessageTexts::stampPinned() const {
    return pick(u"Pinned", u"置顶");
}

QString MessageTexts::viewAllPins() const {
    return pick(u"View all", u"查看全部");
}

QString MessageTexts::messageReplyAction() const {
    return pick(u"Reply", u"回复");
}

QString MessageTexts::messageCopyAction() const {
    return pick(u"Copy", u"复制");
}

QString MessageTexts::messageForwardAction() const {
    return pick(u"Forward", u"转发");
}

QString MessageTexts::messagePinAction() const {
    return pick(u"Pin", u"置顶");
}

QString MessageTexts::messageEditAction() const {
    return pick(u"Edit", u"编辑");
}

// The Chinese says multiple selection, which the English leaves implied.
QString MessageTexts::messageSelectAction() const {
    return pick(u"Select", u"多选");
}

QString MessageTexts::deleteForMe() const {
    return pick(u"Delete for me", u"为我删除");
}

QString MessageTexts::deleteForEveryone() const {
    return pick(u"Delete for everyone", u"为所有人删除");
}

QString MessageTexts::streamToday() const {
    return pick(u"Today", u"今天");
}

QString MessageTexts::streamYesterday() const {
    return pick(u"Yesterday", u"昨天");
}

} // namespace tovik
