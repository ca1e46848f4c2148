/*
 * Supplies the wording of the message composer and its emoji panel. Each method hands one English
 * and one Chinese literal to the inherited pick and returns the result, so the methods don't
 * depend on each other and need no call order. Nothing is cached here: a caller that keeps a
 * returned string has to ask again after a language change.
 */
#include "app/l10n/texts/composer_texts.h"

namespace tovik {

QString ComposerTexts::searchEmoji() const {
    return pick(u"Search Emoji", u"搜索表情");
}

QString ComposerTexts::frequentlyUsedEmoji() const {
    return pick(u"Frequently used", u"经常使用");
}

// Spells the ellipsis as three full stops in both languages, while compressingFolder() uses the
// single character …, so a text search for one form misses the other.
QString ComposerTexts::typeAMessage() const {
    return pick(u"Type a message...", u"输入消息...");
}

QString ComposerTexts::emojiToggle() const {
    return pick(u"Emoji", u"表情");
}

QString ComposerTexts::keyboardToggle() const {
    return pick(u"Keyboard", u"键盘");
}

QString ComposerTexts::attachAction() const {
    return pick(u"Attach", u"附件");
}

QString ComposerTexts::sendAction() const {
    return pick(u"Send", u"发送");
}

QString ComposerTexts::cutAction() const {
    return pick(u"Cut", u"剪切");
}

QString ComposerTexts::copyAction() const {
    return pick(u"Copy", u"复制");
}

QString ComposerTexts::pasteAction() const {
    return pick(u"Paste", u"粘贴");
}

QString ComposerTexts::selectAllAction() const {
    return pick(u"Select all", u"全选");
}

QString ComposerTexts::formatMenu() const {
    return pick(u"Format", u"格式");
}

QString ComposerTexts::formatBold() const {
    return pick(u"Bold", u"加粗");
}

QString ComposerTexts::formatItalic() const {
    return pick(u"Italic", u"斜体");
}

QString ComposerTexts::formatUnderline() const {
    return pick(u"Underline", u"下划线");
}

QString ComposerTexts::formatStrikethrough() const {
    return pick(u"Strikethrough", u"删除线");
}

QString ComposerTexts::formatMonospace() const {
    return pick(u"Monospace", u"等宽");
}

QString ComposerTexts::editLink() const {
    return pick(u"Edit link", u"编辑链接");
}

QString ComposerTexts::removeLink() const {
    return pick(u"Remove link", u"移除链接");
}

QString ComposerTexts::linkAction() const {
    return pick(u"Link", u"链接");
}

// The English word matches CommonTexts::clearAction(), but the Chinese also says that the format
// is what gets cleared, so replacing this with the shared word would lose that.
QString ComposerTexts::clearFormat() const {
    return pick(u"Clear", u"清除格式");
}

QString ComposerTexts::linkUrlLabel() const {
    return pick(u"URL", u"链接地址");
}

QString ComposerTexts::mediaAlbum() const {
    return pick(u"Album", u"相册");
}

QString ComposerTexts::mediaFile() const {
    return pick(u"File", u"文件");
}

// Repeats both words of EnvelopeTexts::redEnvelope(); a new term has to be entered in both places
// to stay consistent.
QString ComposerTexts::mediaRedEnvelope() const {
    return pick(u"Red envelope", u"红包");
}

QString ComposerTexts::noLongerGroupMember() const {
    return pick(u"You are no longer a member of this group.", u"你已不再是该群组的成员。");
}

QString ComposerTexts::backToChats() const {
    return pick(u"Back to chats", u"返回聊天列表");
}

QString ComposerTexts::mutedCannotSend() const {
    return pick(u"Muted, cannot send message", u"已禁言，无法发送消息");
}

// The square brackets are part of the text in both languages, here and in the video, audio and
// file labels, so a caller that adds its own would show them twice.
QString ComposerTexts::editPhotoLabel() const {
    return pick(u"[Photo]", u"[图片]");
}

QString ComposerTexts::editVideoLabel() const {
    return pick(u"[Video]", u"[视频]");
}

QString ComposerTexts::editAudioLabel() const {
    return pick(u"[Audio]", u"[音频]");
}

QString ComposerTexts::editFileLabel() const {
    return pick(u"[File]", u"[文件]");
}

// Fits only while another folder is still being compressed; the Chinese names the compression
// outright, the English just says "finish".
QString ComposerTexts::folderZipBusy() const {
    return pick(u"Wait for the current folder to finish", u"请等待当前文件夹压缩完成");
}

QString ComposerTexts::folderZipFailed() const {
    return pick(u"Couldn't compress that folder", u"无法压缩该文件夹");
}

QString ComposerTexts::compressingFolder() const {
    return pick(u"Compressing folder…", u"正在压缩文件夹…");
}

QString ComposerTexts::dropFilesToSend() const {
    return pick(u"Drop files here to send", u"拖放文件到这里发送");
}

QString ComposerTexts::attachmentSendFailed() const {
    return pick(u"Couldn't send that file", u"无法发送该文件");
}

} // namespace tovik
