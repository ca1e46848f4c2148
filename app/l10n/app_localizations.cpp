/*
 * Supplies the interface texts in English and Chinese, and the rules that settle which of the two
 * is used. Most text methods hand both wordings to pick(), which asks isChinese(); texts with
 * values in them fill a pattern chosen per language or join fragments around the value.
 * appLocaleFor() reduces the saved and system languages to a supported locale, and
 * lookupAppLocalizations() turns that into the English or Chinese object. The two language codes
 * are written out separately in isSupportedLanguage(), lookupAppLocalizations() and
 * supportedLocalesIn(), so these must be changed together.
 */
#include "app/l10n/app_localizations.h"

#include <array>
#include <stdexcept>

namespace tovik {
namespace {

// Turns a month number held as text into its short English name. The Chinese date patterns take
// the number as it is, which is why the month travels as text.
QString englishMonth(const QString& month) {
    // Holds January to November; December is the value returned at the end. The table is built
    // once and points at literals, so nothing needs to be freed.
    static const std::array<const char*, 11> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov"};
    bool ok = false;
    const int number = month.toInt(&ok);
    // toInt() also accepts spellings such as "03"; comparing with the number written back lets
    // only the plain form "3" through. The bound of 11 matches the size of the table.
    if (ok && number >= 1 && number <= 11 && month == QString::number(number)) {
        // Months count from 1 and the table from 0: "3" reads entry 2 and gives "Mar".
        return QString::fromLatin1(kMonths[static_cast<std::size_t>(number - 1)]);
    }
    // Reached for "12", and likewise for text that is not a plain number from 1 to 11, so callers
    // must pass a valid month.
    return QStringLiteral("Dec");
}

} // namespace

// Both pointers must lead to zero-terminated UTF-16 text, as no length is passed. The characters
// are copied into the QString. The language is asked for at each call and nothing is cached. The
// English wording comes first: swapping the arguments would compile and show the wrong language.
QString AppLocalizations::pick(const char16_t* english, const char16_t* chinese) const {
    return QString::fromUtf16(isChinese() ? chinese : english);
}

// The name differs between the languages. It is also written out inside logoutQuestion() and
// aboutTitle(), which do not call this method, so a new name has to be entered in all three.
QString AppLocalizations::appTitle() const {
    return pick(u"Velmo", u"Orvane");
}

// Month "3", day 5 and time "14:07" give "Mar 5 at 14:07" in English and "3月5日 14:07" in Chinese.
// The time is inserted as given, so its format is the caller's choice.
QString AppLocalizations::galleryDate(const QString& month, int day, const QString& time) const {
    if (isChinese()) {
        // Each arg() call replaces the lowest-numbered marker still left, so the calls must stay
        // in the order of the numbers.
        return QStringLiteral("%1月%2日 %3").arg(month).arg(day).arg(time);
    }
    return QStringLiteral("%1 %2 at %3").arg(englishMonth(month)).arg(day).arg(time);
}

// The value order differs by language, and with it the order of the arg() calls: Chinese runs
// year, month, day, and English month, day, year. Month "3", day 5, year 2024 and "14:07" give
// "2024年3月5日 14:07" and "Mar 5 2024 at 14:07".
QString AppLocalizations::galleryDateInYear(const QString& month, int day, int year,
                                            const QString& time) const {
    if (isChinese()) {
        return QStringLiteral("%1年%2月%3日 %4").arg(year).arg(month).arg(day).arg(time);
    }
    return QStringLiteral("%1 %2 %3 at %4").arg(englishMonth(month)).arg(day).arg(year).arg(time);
}

QString AppLocalizations::usernameOrPasswordIncorrect() const {
    return pick(u"Username or password incorrect", u"用户名或密码错误");
}

QString AppLocalizations::usernameAlreadyExists() const {
    return pick(u"Username already exists", u"用户名已存在");
}

// Full wording of the password rule; passwordRuleHint() states the same rule in short. Both are
// text only and check nothing, so a changed minimum must be entered in both and wherever the rule
// is applied.
QString AppLocalizations::passwordRuleError() const {
    return pick(u"Password must be at least 6 characters and include a letter and a number",
                u"密码至少6位，且须包含字母和数字");
}

QString AppLocalizations::passwordRuleHint() const {
    return pick(u"6+ chars, incl. a letter and a number", u"至少6位，含字母和数字");
}

QString AppLocalizations::invalidNickname() const {
    return pick(u"Invalid nickname", u"昵称无效");
}

QString AppLocalizations::invalidActivationCode() const {
    return pick(u"Invalid activation code", u"激活码无效");
}

// The four messages from here to somethingWentWrong() go from specific to general: a call that is
// not offered, one that got no answer in time, a server that could not be reached, and anything
// else.
QString AppLocalizations::rpcNotAvailableYet() const {
    return pick(u"This isn't available yet.", u"此功能尚未开放。");
}

QString AppLocalizations::rpcTimedOut() const {
    return pick(u"The server didn't respond in time.", u"服务器响应超时。");
}

QString AppLocalizations::rpcUnreachable() const {
    return pick(u"Couldn't reach the server.", u"无法连接到服务器。");
}

QString AppLocalizations::somethingWentWrong() const {
    return pick(u"Something went wrong.", u"出错了。");
}

QString AppLocalizations::scrollToBottom() const {
    return pick(u"Scroll to Bottom", u"回到底部");
}

QString AppLocalizations::retry() const {
    return pick(u"Retry", u"重试");
}

QString AppLocalizations::reconnecting() const {
    return pick(u"Reconnecting…", u"正在重新连接…");
}

// The third attempt with eight seconds to wait reads "Attempt 3 · retrying in 8s". The seconds are
// fixed into the returned string, so a countdown has to ask for a new one at each tick.
QString AppLocalizations::reconnectAttempt(int attempt, int seconds) const {
    if (isChinese()) {
        return QStringLiteral("第 %1 次尝试 · %2 秒后重试").arg(attempt).arg(seconds);
    }
    return QStringLiteral("Attempt %1 · retrying in %2s").arg(attempt).arg(seconds);
}

QString AppLocalizations::connecting() const {
    return pick(u"Connecting…", u"连接中…");
}

QString AppLocalizations::offline() const {
    return pick(u"Offline", u"已离线");
}

QString AppLocalizations::openLinkQuestion() const {
    return pick(u"Open this link?", u"打开此链接？");
}

QString AppLocalizations::openLinkAction() const {
    return pick(u"Open", u"打开");
}

QString AppLocalizations::copyLinkAction() const {
    return pick(u"Copy link", u"拷贝链接");
}

QString AppLocalizations::openingLink() const {
    return pick(u"Opening link", u"正在打开链接");
}

// Shares its English with groupIdCopied(), but the Chinese wordings differ (已拷贝 here, 已复制 there),
// so the two cannot be merged without changing a visible text.
QString AppLocalizations::linkCopied() const {
    return pick(u"Copied", u"已拷贝");
}

QString AppLocalizations::officialTag() const {
    return pick(u"Official", u"官方");
}

QString AppLocalizations::botTag() const {
    return pick(u"Bot", u"机器人");
}

QString AppLocalizations::ownerTag() const {
    return pick(u"Owner", u"群主");
}

QString AppLocalizations::adminTag() const {
    return pick(u"Admin", u"管理员");
}

QString AppLocalizations::you() const {
    return pick(u"You", u"你");
}

// The bracketed forms stand in for content that has no text of its own, as in a one-line preview.
// The quoted…() methods give the same words without brackets.
QString AppLocalizations::previewRedEnvelope() const {
    return pick(u"[Red envelope]", u"[红包]");
}

// editPhotoLabel() returns the same pair of texts from its own literals, as do the edit labels for
// video, audio and file. A change here does not reach them.
QString AppLocalizations::previewPhoto() const {
    return pick(u"[Photo]", u"[图片]");
}

QString AppLocalizations::previewVideo() const {
    return pick(u"[Video]", u"[视频]");
}

QString AppLocalizations::previewFile() const {
    return pick(u"[File]", u"[文件]");
}

QString AppLocalizations::previewAudio() const {
    return pick(u"[Audio]", u"[音频]");
}

// Sender "A" and preview "[Photo]" give "A: [Photo]". The Chinese colon is full-width and brings
// its own spacing, so no blank follows it. The parts are joined rather than filled into a pattern,
// so a name or message containing "%1" comes out unchanged.
QString AppLocalizations::previewWithSender(const QString& name, const QString& preview) const {
    return name + pick(u": ", u"：") + preview;
}

// `names` is one string, already joined by the caller: "A, B" gives "A, B joined the group". The
// fragment brings its own leading blank in both languages, so names must not end with one.
QString AppLocalizations::systemMemberJoined(const QString& names) const {
    return names + pick(u" joined the group", u" 加入了群组");
}

// The sentence wraps around the names, so each side of the gap carries its own blank: "You and " +
// "A" + " are now contacts".
QString AppLocalizations::systemContactAdded(const QString& names) const {
    return pick(u"You and ", u"你和 ") + names + pick(u" are now contacts", u" 成为联系人");
}

QString AppLocalizations::systemGroupCreated(const QString& name) const {
    return name + pick(u" created the group", u" 创建了群组");
}

// The first argument is the member who acted and the second those who were removed: "A" and "B, C"
// give "A removed B, C". Both are strings, so the compiler will not notice if they are swapped.
QString AppLocalizations::systemMemberRemoved(const QString& name, const QString& names) const {
    return name + pick(u" removed ", u" 移除了 ") + names;
}

QString AppLocalizations::systemMemberLeft(const QString& name) const {
    return name + pick(u" left the group", u" 退出了群组");
}

QString AppLocalizations::systemGroupNameChanged(const QString& name,
                                                 const QString& groupName) const {
    // The opening quote is part of the translated fragment, while the closing one is added for
    // both languages. Changing the quote style means changing both fragments and the last
    // character.
    return name + pick(u" changed the group name to \"", u" 将群名修改为 \"") + groupName + u'"';
}

QString AppLocalizations::systemGroupAvatarChanged(const QString& name) const {
    return name + pick(u" changed the group photo", u" 修改了群头像");
}

QString AppLocalizations::systemGroupOwnerChanged(const QString& name) const {
    return name + pick(u" transferred group ownership", u" 转让了群主");
}

QString AppLocalizations::systemGroupDismissed(const QString& name) const {
    return name + pick(u" dismissed the group", u" 解散了群组");
}

// Used when there is a preview to quote; systemSomeMessagePinned() is the wording without one. An
// empty preview passed here would leave an empty pair of quotes.
QString AppLocalizations::systemMessagePinned(const QString& name, const QString& preview) const {
    // Both languages open with the same curly quote, so a single closing one serves them.
    return name + pick(u" pinned “", u" 置顶了“") + preview + u'”';
}

QString AppLocalizations::systemSomeMessagePinned(const QString& name) const {
    return name + pick(u" pinned a message", u" 置顶了一条消息");
}

QString AppLocalizations::youJoinedTheGroup() const {
    return pick(u"You joined the group", u"你已加入群聊");
}

QString AppLocalizations::showPassword() const {
    return pick(u"Show password", u"显示密码");
}

QString AppLocalizations::hidePassword() const {
    return pick(u"Hide password", u"隐藏密码");
}

QString AppLocalizations::back() const {
    return pick(u"Back", u"返回");
}

QString AppLocalizations::close() const {
    return pick(u"Close", u"关闭");
}

QString AppLocalizations::welcomeBack() const {
    return pick(u"Welcome Back", u"欢迎回来");
}

QString AppLocalizations::signInToContinue() const {
    return pick(u"Sign in to continue", u"Sign in to continue");
}

QString AppLocalizations::brandTagline() const {
    return pick(u"Stay in touch with the people who matter.",
                u"Stay in touch with the people who matter.");
}

QString AppLocalizations::usernameLabel() const {
    return pick(u"Username", u"用户名");
}

QString AppLocalizations::passwordLabel() const {
    return pick(u"Password", u"密码");
}

QString AppLocalizations::loginAction() const {
    return pick(u"Login", u"登录");
}

QString AppLocalizations::noAccountRegister() const {
    return pick(u"No account? Register", u"没有账号？注册");
}

QString AppLocalizations::createYourAccount() const {
    return pick(u"Create Your Account", u"创建账号");
}

QString AppLocalizations::registerTabAccount() const {
    return pick(u"Account", u"账号");
}

QString AppLocalizations::registerTabPhone() const {
    return pick(u"Phone", u"手机");
}

QString AppLocalizations::registerTabEmail() const {
    return pick(u"Email", u"邮箱");
}

// The range is repeated in usernameLength(), and the permitted characters in usernameAlphanum().
// These are display texts only, so a new limit has to be entered in all of them as well as in the
// check itself.
QString AppLocalizations::usernameHint() const {
    return pick(u"6-20 letters/numbers", u"6-20位字母或数字");
}

QString AppLocalizations::confirmPasswordLabel() const {
    return pick(u"Confirm Password", u"确认密码");
}

QString AppLocalizations::nicknameOptionalLabel() const {
    return pick(u"Nickname (optional)", u"昵称（可选）");
}

// States the same 2 to 20 range as nicknameLength(); keep the numbers equal.
QString AppLocalizations::nicknameHint() const {
    return pick(u"2-20 chars", u"2-20个字符");
}

QString AppLocalizations::registerAction() const {
    return pick(u"Register", u"注册");
}

// The English ends with a blank so that a link can follow directly. The Chinese has none, because
// its full-width question mark already leaves room.
QString AppLocalizations::alreadyHaveAccount() const {
    return pick(u"Already have an account? ", u"已有账号？");
}

// Three separate messages cover the username: missing, wrong length and characters outside the
// allowed set. Each names one problem, so a form can show the one that applies.
QString AppLocalizations::usernameRequired() const {
    return pick(u"Username is required", u"请输入用户名");
}

QString AppLocalizations::usernameLength() const {
    return pick(u"Username must be 6-20 characters", u"用户名长度需为6-20个字符");
}

QString AppLocalizations::usernameAlphanum() const {
    return pick(u"Username: letters and numbers only", u"用户名仅可使用字母和数字");
}

QString AppLocalizations::passwordRequired() const {
    return pick(u"Password is required", u"请输入密码");
}

QString AppLocalizations::passwordsDontMatch() const {
    return pick(u"Passwords don't match", u"两次密码不一致");
}

QString AppLocalizations::nicknameLength() const {
    return pick(u"Nickname must be 2-20 characters", u"昵称长度需为2-20个字符");
}

QString AppLocalizations::enterActivationCode() const {
    return pick(u"Enter Activation Code", u"输入激活码");
}

// The line break is part of the text, so the label that shows it must allow two lines. The digit
// count is wording only: an input field with a fixed length has to be kept in step by hand.
QString AppLocalizations::activationSubtitle() const {
    return pick(u"Enter the 5-digit activation code\nto connect with your exclusive CS",
                u"输入5位激活码\n连接您的专属客服");
}

QString AppLocalizations::activationCodeSource() const {
    return pick(u"Code can be obtained from CS or official web", u"激活码可从客服或官网获取");
}

QString AppLocalizations::activateAction() const {
    return pick(u"Activate", u"激活");
}

QString AppLocalizations::logoutAction() const {
    return pick(u"Logout", u"退出登录");
}

QString AppLocalizations::saveAction() const {
    return pick(u"Save", u"保存");
}

QString AppLocalizations::currentPasswordLabel() const {
    return pick(u"Current password", u"当前密码");
}

QString AppLocalizations::newPasswordLabel() const {
    return pick(u"New password", u"新密码");
}

QString AppLocalizations::confirmNewPasswordLabel() const {
    return pick(u"Confirm new password", u"确认新密码");
}

QString AppLocalizations::incorrectPassword() const {
    return pick(u"Incorrect password", u"密码错误");
}

QString AppLocalizations::passwordChanged() const {
    return pick(u"Password changed", u"密码已修改");
}

// A general failure that invites another try. incorrectPassword() is the separate text for a wrong
// current password, where repeating the same input would not help.
QString AppLocalizations::couldntSave() const {
    return pick(u"Couldn't save, please try again", u"保存失败，请重试");
}

QString AppLocalizations::continueAction() const {
    return pick(u"Continue", u"继续");
}

QString AppLocalizations::changePasswordTitle() const {
    return pick(u"Change password", u"修改密码");
}

// Explains why a new password is demanded before the user can go on. changePasswordTitle() is the
// neutral heading and gives no reason.
QString AppLocalizations::passwordWasReset() const {
    return pick(u"Your password was reset. Set a new password to continue.",
                u"密码已重设，请设置新密码后继续");
}

QString AppLocalizations::passwordTitle() const {
    return pick(u"Password", u"密码");
}

QString AppLocalizations::cancelAction() const {
    return pick(u"Cancel", u"取消");
}

// Contains the application name as literal text in both languages instead of taking it from
// appTitle().
QString AppLocalizations::logoutQuestion() const {
    return pick(u"Log out of Velmo?", u"要退出Orvane吗？");
}

QString AppLocalizations::logoutExplanation() const {
    return pick(u"You'll need to log in again to access your messages.",
                u"退出后需重新登录才能查看消息。");
}

// `tab` must already be in the current language, for example the result of registerTabPhone():
// "Phone" gives "Phone sign-up — Coming soon", and "手机" gives "手机注册 — 即将推出". Only the English
// fragment starts with a blank, since Chinese words are written without one between them.
QString AppLocalizations::signUpComingSoon(const QString& tab) const {
    return tab + pick(u" sign-up — Coming soon", u"注册 — 即将推出");
}

QString AppLocalizations::clearAction() const {
    return pick(u"Clear", u"清除");
}

QString AppLocalizations::confirmAction() const {
    return pick(u"Confirm", u"确认");
}

QString AppLocalizations::cameraError() const {
    return pick(u"Camera error", u"摄像头错误");
}

QString AppLocalizations::failedToAccessCamera() const {
    return pick(u"Failed to access camera", u"无法访问摄像头");
}

QString AppLocalizations::noCameraFound() const {
    return pick(u"No camera found", u"未找到摄像头");
}

QString AppLocalizations::cameraTapToEnableMic() const {
    return pick(u"Tap to enable microphone", u"轻触以启用麦克风");
}

QString AppLocalizations::cameraAccessRationale() const {
    return pick(u"Allow camera access to take photos and videos.",
                u"允许访问相机以拍摄照片和视频。");
}

QString AppLocalizations::openSettings() const {
    return pick(u"Open Settings", u"打开设置");
}

QString AppLocalizations::photoAccessTitle() const {
    return pick(u"Allow access to your photos", u"允许访问你的照片");
}

QString AppLocalizations::allowPhotoAccess() const {
    return pick(u"Allow Access", u"允许访问");
}

// For access granted to some photos only, as opposed to photoAccessTitle(), which asks for access
// in the first place.
QString AppLocalizations::limitedPhotosRationale() const {
    return pick(u"Only selected photos are accessible.", u"仅可访问所选照片。");
}

QString AppLocalizations::manage() const {
    return pick(u"Manage", u"管理");
}

QString AppLocalizations::addACaption() const {
    return pick(u"Add a caption...", u"添加说明...");
}

QString AppLocalizations::deleteAction() const {
    return pick(u"Delete", u"删除");
}

// Emoji panel
QString AppLocalizations::searchEmoji() const {
    return pick(u"Search Emoji", u"搜索表情");
}

QString AppLocalizations::frequentlyUsedEmoji() const {
    return pick(u"Frequently used", u"经常使用");
}

// Message views: quoted content, the stamp, the pinned banner and the message menu.

QString AppLocalizations::quotedRedEnvelope() const {
    // The plain noun without the brackets of previewRedEnvelope(), for places that already show
    // that the text stands for an attachment.
    return pick(u"Red envelope", u"红包");
}

QString AppLocalizations::quotedPhoto() const {
    // mediaPhotoItem() has the same English but another Chinese word (照片 instead of 图片), so the
    // two methods are not interchangeable.
    return pick(u"Photo", u"图片");
}

QString AppLocalizations::quotedVideo() const {
    return pick(u"Video", u"视频");
}

QString AppLocalizations::quotedAudio() const {
    return pick(u"Audio", u"音频");
}

QString AppLocalizations::quotedFile() const {
    return pick(u"File", u"文件");
}

// Names a state, while messagePinAction() names an action. English tells them apart as "Pinned"
// and "Pin"; the Chinese is 置顶 for both, so a mix-up would not show there.
QString AppLocalizations::stampPinned() const {
    return pick(u"Pinned", u"置顶");
}

QString AppLocalizations::viewAllPins() const {
    return pick(u"View all", u"查看全部");
}

QString AppLocalizations::messageReplyAction() const {
    return pick(u"Reply", u"回复");
}

QString AppLocalizations::messageCopyAction() const {
    return pick(u"Copy", u"复制");
}

QString AppLocalizations::messageForwardAction() const {
    return pick(u"Forward", u"转发");
}

QString AppLocalizations::messagePinAction() const {
    return pick(u"Pin", u"置顶");
}

QString AppLocalizations::messageEditAction() const {
    return pick(u"Edit", u"编辑");
}

// The Chinese says "select several", which the English leaves open. A plain translation back from
// English would lose that.
QString AppLocalizations::messageSelectAction() const {
    return pick(u"Select", u"多选");
}

// Deletion has two scopes, and the texts must not be exchanged: this one concerns the user's own
// view, and deleteForEveryone() the other participants as well.
QString AppLocalizations::deleteForMe() const {
    return pick(u"Delete for me", u"为我删除");
}

QString AppLocalizations::deleteForEveryone() const {
    return pick(u"Delete for everyone", u"为所有人删除");
}

// Message stream
QString AppLocalizations::streamToday() const {
    return pick(u"Today", u"今天");
}

QString AppLocalizations::streamYesterday() const {
    return pick(u"Yesterday", u"昨天");
}

// Home screen, chat list, chat-list search and chat folders.

QString AppLocalizations::allChats() const {
    // The Chinese means "all" and does not mention chats, as the English does not, so the text
    // depends on its surroundings for meaning.
    return pick(u"All", u"全部");
}

QString AppLocalizations::chatsTab() const {
    return pick(u"Chats", u"聊天");
}

QString AppLocalizations::contactsTab() const {
    return pick(u"Contacts", u"联系人");
}

QString AppLocalizations::settingsTab() const {
    return pick(u"Settings", u"设置");
}

QString AppLocalizations::searchAction() const {
    return pick(u"Search", u"搜索");
}

// For a list that is empty altogether. noChatsInFolder() is for a folder without chats, where
// others may exist elsewhere.
QString AppLocalizations::noChatsYet() const {
    return pick(u"No chats yet", u"暂无聊天");
}

QString AppLocalizations::noChatsInFolder() const {
    return pick(u"No chats in this folder", u"此文件夹暂无聊天");
}

QString AppLocalizations::selectChatToStart() const {
    return pick(u"Select a chat to start messaging", u"选择一个聊天开始发消息");
}

QString AppLocalizations::selectContactToView() const {
    return pick(u"Select a contact or group to view details", u"选择一个联系人或群组查看详情");
}

QString AppLocalizations::selectSettingToView() const {
    return pick(u"Select a setting to view details", u"选择一项设置查看详情");
}

QString AppLocalizations::searchMessagesTab() const {
    return pick(u"Messages", u"消息");
}

// The general empty search result; noMessagesFound() is the one that speaks of messages.
QString AppLocalizations::noResults() const {
    return pick(u"No Results", u"无结果");
}

QString AppLocalizations::noMessagesFound() const {
    return pick(u"No messages found", u"未找到消息");
}

QString AppLocalizations::pinAction() const {
    return pick(u"Pin", u"置顶");
}

QString AppLocalizations::unpinAction() const {
    return pick(u"Unpin", u"取消置顶");
}

// Pinning and unpinning have separate failure texts, so the caller has to choose by the direction
// it tried.
QString AppLocalizations::couldntPin() const {
    return pick(u"Couldn't pin, please try again", u"置顶失败，请重试");
}

QString AppLocalizations::couldntUnpin() const {
    return pick(u"Couldn't unpin, please try again", u"取消置顶失败，请重试");
}

QString AppLocalizations::newFolderTitle() const {
    // A noun for a heading. createFolderAction() is the wording for the command, and the Chinese
    // differs accordingly (新文件夹 and 新建文件夹).
    return pick(u"New Folder", u"新文件夹");
}

QString AppLocalizations::editFolderTitle() const {
    return pick(u"Edit Folder", u"编辑文件夹");
}

QString AppLocalizations::folderNameLabel() const {
    return pick(u"Folder name", u"文件夹名称");
}

QString AppLocalizations::includedChats() const {
    return pick(u"Included chats", u"包含的聊天");
}

QString AppLocalizations::excludedChats() const {
    return pick(u"Excluded chats", u"排除的聊天");
}

QString AppLocalizations::addChatsAction() const {
    return pick(u"Add Chats", u"添加聊天");
}

// States that exclusion wins over inclusion; excludePriorityNote() spells out the same rule at
// greater length. If the rule of matching changes, both need new words.
QString AppLocalizations::excludeNote() const {
    return pick(u"Chats matching these will never appear in this folder.",
                u"符合这些条件的聊天不会出现在此文件夹中。");
}

QString AppLocalizations::chatTypePrivate() const {
    return pick(u"Private chats", u"私聊");
}

QString AppLocalizations::chatTypeGroups() const {
    return pick(u"Groups", u"群组");
}

QString AppLocalizations::chatTypeRead() const {
    return pick(u"Read", u"已读");
}

QString AppLocalizations::leaveWithoutSaving() const {
    return pick(u"Leave without saving?", u"不保存就离开？");
}

// Leaving a screen, as the answer to leaveWithoutSaving() with stayAction() as its counterpart.
// Leaving a group has its own wording in leaveGroupAction(), and the Chinese verbs differ.
QString AppLocalizations::leaveAction() const {
    return pick(u"Leave", u"离开");
}

QString AppLocalizations::stayAction() const {
    return pick(u"Stay", u"留下");
}

// Signing in without a keyring.

QString AppLocalizations::signInNotKept() const {
    // The compiler joins adjacent literals without adding anything, so the blank at the end of the
    // first piece is what separates "sign in" from "again". Keep it when the text is wrapped anew.
    return pick(u"No keyring is available, so this sign-in won't be remembered: you'll sign in "
                u"again next time.",
                u"没有可用的密钥环，本次登录不会被保存：下次启动需要重新登录。");
}

// Script and country are filled in only if the QLocale names them; otherwise they stay empty, and
// name() leaves them out.
UiLocale UiLocale::fromQLocale(const QLocale& locale) {
    // Uses the short language code, such as "zh", which is the form that isSupportedLanguage()
    // compares with. The C locale gives "C", which is not supported.
    UiLocale out{QLocale::languageToCode(locale.language()), {}, {}};
    if (locale.script() != QLocale::AnyScript) {
        out.script = QLocale::scriptToCode(locale.script());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        out.country = QLocale::territoryToCode(locale.territory());
    }
    return out;
}

// Joins the parts in the fixed order language, script, country: "zh", "Hans" and "CN" give
// "zh_Hans_CN".
QString UiLocale::name() const {
    QString out = language;
    for (const auto* part : {&script, &country}) {
        // An empty part is skipped together with its underscore, so "zh" with no script and
        // country "TW" gives "zh_TW" and not "zh__TW".
        if (!part->isEmpty()) {
            out += QLatin1Char('_') + *part;
        }
    }
    return out;
}

// Compares the bare code exactly: "zh" passes, while "ZH" and "zh_CN" do not. Callers must take
// the language out of a longer locale name first, as appLocaleFor() does.
bool isSupportedLanguage(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("zh");
}

// The composer: field, shortcuts menu, format menu, attachment panel and notices.

QString AppLocalizations::typeAMessage() const {
    return pick(u"Type a message...", u"输入消息...");
}

QString AppLocalizations::emojiToggle() const {
    return pick(u"Emoji", u"表情");
}

QString AppLocalizations::keyboardToggle() const {
    return pick(u"Keyboard", u"键盘");
}

QString AppLocalizations::attachAction() const {
    return pick(u"Attach", u"附件");
}

QString AppLocalizations::sendAction() const {
    return pick(u"Send", u"发送");
}

QString AppLocalizations::closeAction() const {
    return pick(u"Close", u"关闭");
}

QString AppLocalizations::cutAction() const {
    return pick(u"Cut", u"剪切");
}

QString AppLocalizations::copyAction() const {
    return pick(u"Copy", u"复制");
}

QString AppLocalizations::pasteAction() const {
    return pick(u"Paste", u"粘贴");
}

QString AppLocalizations::selectAllAction() const {
    return pick(u"Select all", u"全选");
}

QString AppLocalizations::formatMenu() const {
    return pick(u"Format", u"格式");
}

QString AppLocalizations::formatBold() const {
    return pick(u"Bold", u"加粗");
}

QString AppLocalizations::formatItalic() const {
    return pick(u"Italic", u"斜体");
}

QString AppLocalizations::formatUnderline() const {
    return pick(u"Underline", u"下划线");
}

QString AppLocalizations::formatStrikethrough() const {
    return pick(u"Strikethrough", u"删除线");
}

QString AppLocalizations::formatMonospace() const {
    return pick(u"Monospace", u"等宽");
}

QString AppLocalizations::editLink() const {
    return pick(u"Edit link", u"编辑链接");
}

QString AppLocalizations::removeLink() const {
    return pick(u"Remove link", u"移除链接");
}

QString AppLocalizations::linkAction() const {
    return pick(u"Link", u"链接");
}

// Has the same English as clearAction(), but the Chinese names what is cleared, the formatting, so
// it does not suit a general button.
QString AppLocalizations::clearFormat() const {
    return pick(u"Clear", u"清除格式");
}

QString AppLocalizations::linkUrlLabel() const {
    return pick(u"URL", u"链接地址");
}

QString AppLocalizations::mediaAlbum() const {
    return pick(u"Album", u"相册");
}

QString AppLocalizations::mediaFile() const {
    return pick(u"File", u"文件");
}

QString AppLocalizations::mediaRedEnvelope() const {
    return pick(u"Red envelope", u"红包");
}

// chatNoLongerMember() returns the same sentences from its own literals; a new wording has to be
// entered in both.
QString AppLocalizations::noLongerGroupMember() const {
    return pick(u"You are no longer a member of this group.", u"你已不再是该群组的成员。");
}

QString AppLocalizations::backToChats() const {
    return pick(u"Back to chats", u"返回聊天列表");
}

QString AppLocalizations::mutedCannotSend() const {
    return pick(u"Muted, cannot send message", u"已禁言，无法发送消息");
}

QString AppLocalizations::editPhotoLabel() const {
    return pick(u"[Photo]", u"[图片]");
}

QString AppLocalizations::editVideoLabel() const {
    return pick(u"[Video]", u"[视频]");
}

QString AppLocalizations::editAudioLabel() const {
    return pick(u"[Audio]", u"[音频]");
}

QString AppLocalizations::editFileLabel() const {
    return pick(u"[File]", u"[文件]");
}

// Looks at the language alone, so "zh_Hans_CN" and "zh_Hant_TW" get the same Chinese texts. The
// caller owns the returned object.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const UiLocale& locale) {
    if (locale.language == QLatin1String("en")) {
        return std::make_unique<AppLocalizationsEn>();
    }
    if (locale.language == QLatin1String("zh")) {
        return std::make_unique<AppLocalizationsZh>();
    }
    // There is no silent fallback here. Locales from appLocaleFor() do not get this far, since it
    // returns supported languages only; one built by hand can.
    throw std::invalid_argument("unsupported locale " + locale.name().toStdString());
}

// The saved choice wins, then the system locale, then English. With "zh" saved on an English
// system the result is "zh"; with "fr" saved, the saved value is passed over and the system
// decides.
UiLocale appLocaleFor(const std::optional<QString>& savedLanguage, const QLocale& systemLocale) {
    if (savedLanguage) {
        // Canonical form: QLocale maps deprecated codes to current ones; unknown codes give "C".
        const QString language = QLocale::languageToCode(QLocale(*savedLanguage).language());
        if (isSupportedLanguage(language)) {
            // Only the language of a saved choice survives: a saved "zh_TW" becomes plain "zh".
            return UiLocale{language, {}, {}};
        }
    }
    const UiLocale system = UiLocale::fromQLocale(systemLocale);
    if (isSupportedLanguage(system.language)) {
        // Unlike a saved choice, the system locale keeps its script and country.
        return system;
    }
    // Last resort, so that the result can be passed to lookupAppLocalizations() whatever the
    // system reports.
    return UiLocale{QStringLiteral("en"), {}, {}};
}

// The current locale comes first, and the plain languages follow, apart from one equal to it.
// Plain "en" gives en, zh; a locale equal to neither plain entry gives three.
std::vector<UiLocale> supportedLocalesIn(const UiLocale& current) {
    std::vector<UiLocale> locales{current};
    for (const auto* language : {"en", "zh"}) {
        const UiLocale plain{QString::fromLatin1(language), {}, {}};
        if (!(plain == current)) {
            locales.push_back(plain);
        }
    }
    return locales;
}

} // namespace tovik

// ---- settings ----
namespace tovik {

QString AppLocalizations::settingsTitle() const {
    return pick(u"Settings", u"设置");
}

// The same in both languages, so pick() is not asked. The plain %1 marker inserts no digit
// grouping: 1234567 reads "ID: 1234567", which can be typed back as it stands.
QString AppLocalizations::idLine(std::int64_t uid) const {
    return QStringLiteral("ID: %1").arg(uid);
}

QString AppLocalizations::unknownName() const {
    return pick(u"Unknown", u"未知");
}

QString AppLocalizations::notificationsTitle() const {
    return pick(u"Notifications", u"通知");
}

QString AppLocalizations::deviceManagementTitle() const {
    return pick(u"Device Management", u"设备管理");
}

QString AppLocalizations::accountSecurityTitle() const {
    return pick(u"Account & Security", u"账号与安全");
}

QString AppLocalizations::appearanceTitle() const {
    return pick(u"Appearance", u"外观");
}

QString AppLocalizations::chatFoldersTitle() const {
    return pick(u"Chat Folders", u"聊天文件夹");
}

QString AppLocalizations::languageTitle() const {
    return pick(u"Language", u"语言");
}

QString AppLocalizations::aboutTitle() const {
    // The application name is part of the literal, so renaming means editing it here as well.
    return pick(u"About Velmo", u"关于Orvane");
}

QString AppLocalizations::lightAppearance() const {
    return pick(u"Light", u"浅色");
}

QString AppLocalizations::darkAppearance() const {
    return pick(u"Dark", u"深色");
}

QString AppLocalizations::logOutDeviceQuestion(const QString& deviceName) const {
    // Each language has its own pattern because the name stands in the middle of the sentence, and
    // the quotes around it differ: curly in Chinese, straight in English.
    if (isChinese()) {
        return QStringLiteral("确定将“%1”退出登录吗？").arg(deviceName);
    }
    return QStringLiteral("Log out \"%1\"?").arg(deviceName);
}

QString AppLocalizations::editProfileTitle() const {
    return pick(u"Edit Profile", u"编辑资料");
}

QString AppLocalizations::nicknameLabel() const {
    return pick(u"Nickname", u"昵称");
}

QString AppLocalizations::signatureLabel() const {
    return pick(u"Personal signature", u"个性签名");
}

QString AppLocalizations::messageTextSizeTitle() const {
    return pick(u"Message text size", u"消息字号");
}

QString AppLocalizations::previewTitle() const {
    return pick(u"Preview", u"预览");
}

// Fixed sample wording: the order number is plain text and is not looked up anywhere.
// previewOwnText() is the reply to it, so the two should be changed as a pair.
QString AppLocalizations::previewPeerText() const {
    return pick(u"Your order #8821 ships tomorrow.", u"您的订单 #8821 明天发货。");
}

QString AppLocalizations::previewOwnText() const {
    return pick(u"Got it, thanks.", u"好的，谢谢。");
}

QString AppLocalizations::pushNotificationsTitle() const {
    return pick(u"Push notifications", u"推送通知");
}

QString AppLocalizations::pushEnabledText() const {
    return pick(u"Enabled", u"已启用");
}

QString AppLocalizations::pushDisabledText() const {
    // The first English piece ends with a blank on purpose, since joining the literals adds none
    // between "is" and "closed".
    return pick(u"Disabled — enable in system settings to receive new messages when the app is "
                u"closed",
                u"已禁用 — 请在系统设置中启用以便在应用关闭时接收新消息");
}

QString AppLocalizations::doNotDisturbTitle() const {
    // The title; doNotDisturbSubtitle() explains the effect, which covers sound and vibration and
    // does not say that notifications are withheld.
    return pick(u"Do Not Disturb", u"免打扰");
}

QString AppLocalizations::doNotDisturbSubtitle() const {
    return pick(u"Mute all notification sounds and vibrations", u"关闭所有通知声音和振动");
}

// Media in messages.
QString AppLocalizations::fileUntitled() const {
    return pick(u"File", u"文件");
}

QString AppLocalizations::fileDownloadLink() const {
    return pick(u"Download", u"下载");
}

QString AppLocalizations::fileShowInFolderLink() const {
    return pick(u"Show in Folder", u"在文件夹中显示");
}

// Two stages are worded separately: waiting for its turn here, and being made ready in
// fileUploadPreparing().
QString AppLocalizations::fileUploadPending() const {
    return pick(u"Pending", u"等待中");
}

QString AppLocalizations::fileUploadPreparing() const {
    return pick(u"Preparing", u"准备中");
}

QString AppLocalizations::fileNoLongerAvailable() const {
    return pick(u"File is no longer available", u"文件已不可用");
}

QString AppLocalizations::fileDownloadFailed() const {
    return pick(u"Download failed", u"下载失败");
}

// For a system without a suitable application; fileCouldntOpen() is the text that names no cause.
QString AppLocalizations::fileNoAppToOpen() const {
    return pick(u"No app available to open this file", u"没有可打开此文件的应用");
}

QString AppLocalizations::fileCouldntOpen() const {
    return pick(u"Couldn't open file", u"无法打开文件");
}

QString AppLocalizations::assetSaved() const {
    return pick(u"Saved", u"已保存");
}

QString AppLocalizations::assetCouldntSave() const {
    return pick(u"Couldn't save", u"保存失败");
}

// Tells the user how to solve the problem, while assetCouldntSave() only reports that saving
// failed. It fits a refused permission and no other failure.
QString AppLocalizations::assetAllowStorageAccess() const {
    return pick(u"Allow storage access in Settings to save files",
                u"请在设置中允许存储权限以保存文件");
}

// The English video errors in this group start in lower case, unlike the other messages. A screen
// that shows one alone has to accept that or capitalise it.
QString AppLocalizations::galleryVideoUnavailable() const {
    return pick(u"video unavailable", u"视频不可用");
}

// The position is printed as given, so the caller has to count from 1: 3 and 12 give "3 of 12" in
// English and "3 / 12" in Chinese.
QString AppLocalizations::galleryPosition(int position, int count) const {
    return isChinese() ? QStringLiteral("%1 / %2").arg(position).arg(count)
                       : QStringLiteral("%1 of %2").arg(position).arg(count);
}

QString AppLocalizations::galleryVideoDownloadCancelled() const {
    return pick(u"video download cancelled", u"视频下载已取消");
}

QString AppLocalizations::galleryVideoDownloadFailed() const {
    return pick(u"video download failed", u"视频下载失败");
}

// Describes a download that ended without leaving the file in the cache, which is a different case
// from galleryVideoDownloadFailed().
QString AppLocalizations::galleryVideoMissingFromCache() const {
    return pick(u"video missing from cache after download", u"视频下载后未在缓存中找到");
}

QString AppLocalizations::galleryVideoPlayerError() const {
    return pick(u"video player error", u"视频播放出错");
}

QString AppLocalizations::galleryShareAction() const {
    return pick(u"Share", u"分享");
}

QString AppLocalizations::galleryEditAction() const {
    return pick(u"Edit", u"编辑");
}

QString AppLocalizations::galleryDeleteAction() const {
    return pick(u"Delete", u"删除");
}

QString AppLocalizations::galleryPictureInPicture() const {
    return pick(u"Picture in picture", u"画中画");
}

QString AppLocalizations::galleryPlaybackSpeed() const {
    return pick(u"Playback speed", u"播放速度");
}

QString AppLocalizations::galleryPlay() const {
    return pick(u"Play", u"播放");
}

QString AppLocalizations::galleryPause() const {
    return pick(u"Pause", u"暂停");
}

QString AppLocalizations::galleryPlaybackPosition() const {
    return pick(u"Playback position", u"播放进度");
}

// The media screens' controls as a screen reader names them.

QString AppLocalizations::mediaTakePhoto() const {
    // Names for controls that may show just an icon, so each has to make sense when read aloud
    // without its surroundings.
    return pick(u"Take photo", u"拍照");
}

QString AppLocalizations::mediaRecordVideo() const {
    return pick(u"Record video", u"录像");
}

QString AppLocalizations::mediaStopRecording() const {
    return pick(u"Stop recording", u"停止录制");
}

QString AppLocalizations::mediaFlipCamera() const {
    return pick(u"Switch camera", u"切换摄像头");
}

QString AppLocalizations::mediaCancel() const {
    return pick(u"Cancel", u"取消");
}

QString AppLocalizations::mediaDone() const {
    return pick(u"Done", u"完成");
}

QString AppLocalizations::mediaUndo() const {
    return pick(u"Undo", u"撤销");
}

QString AppLocalizations::mediaRotate() const {
    return pick(u"Rotate", u"旋转");
}

QString AppLocalizations::mediaMirror() const {
    return pick(u"Mirror", u"镜像");
}

QString AppLocalizations::mediaAspectRatio() const {
    // The Chinese speaks of the crop ratio, which is more specific than the English. Outside a
    // cropping tool it would mislead.
    return pick(u"Aspect ratio", u"裁剪比例");
}

QString AppLocalizations::mediaBrushPen() const {
    return pick(u"Pen", u"钢笔");
}

QString AppLocalizations::mediaBrushArrow() const {
    return pick(u"Arrow", u"箭头");
}

QString AppLocalizations::mediaBrushMarker() const {
    return pick(u"Marker", u"马克笔");
}

QString AppLocalizations::mediaBrushNeon() const {
    return pick(u"Neon", u"荧光笔");
}

QString AppLocalizations::mediaBrushEraser() const {
    return pick(u"Eraser", u"橡皮擦");
}

QString AppLocalizations::mediaColourRed() const {
    // The colour names identify swatches that a screen reader cannot otherwise tell apart, so no
    // two may share a text. That is why light blue and blue are worded separately.
    return pick(u"Red", u"红色");
}

QString AppLocalizations::mediaColourOrange() const {
    return pick(u"Orange", u"橙色");
}

QString AppLocalizations::mediaColourYellow() const {
    return pick(u"Yellow", u"黄色");
}

QString AppLocalizations::mediaColourGreen() const {
    return pick(u"Green", u"绿色");
}

QString AppLocalizations::mediaColourLightBlue() const {
    return pick(u"Light blue", u"浅蓝色");
}

QString AppLocalizations::mediaColourBlue() const {
    return pick(u"Blue", u"蓝色");
}

QString AppLocalizations::mediaColourPurple() const {
    return pick(u"Purple", u"紫色");
}

QString AppLocalizations::mediaColourWhite() const {
    return pick(u"White", u"白色");
}

QString AppLocalizations::mediaPhotoItem() const {
    return pick(u"Photo", u"照片");
}

QString AppLocalizations::mediaVideoItem() const {
    return pick(u"Video", u"视频");
}

QString AppLocalizations::mediaCameraItem() const {
    return pick(u"Camera", u"相机");
}

QString AppLocalizations::galleryMoreAction() const {
    return pick(u"More", u"更多");
}

// Chat folder screens.

QString AppLocalizations::createFolderAction() const {
    return pick(u"Create folder", u"新建文件夹");
}

QString AppLocalizations::foldersHeader() const {
    return pick(u"Folders", u"文件夹");
}

QString AppLocalizations::folderListFooter() const {
    return pick(u"Tap a folder to edit or delete it.", u"轻点文件夹以编辑或删除。");
}

QString AppLocalizations::systemValue() const {
    return pick(u"System", u"系统");
}

QString AppLocalizations::chatsNotDeleted() const {
    // deleteFolderQuestion() contains this same sentence in both languages as part of its own
    // literal; keep them in agreement.
    return pick(u"Chats will not be deleted.", u"聊天不会被删除。");
}

QString AppLocalizations::deleteFolderAction() const {
    return pick(u"Delete folder", u"删除文件夹");
}

QString AppLocalizations::couldntDeleteFolder() const {
    return pick(u"Couldn't delete the folder, please try again", u"删除文件夹失败，请重试");
}

QString AppLocalizations::deleteFolderQuestion() const {
    return pick(u"Delete this folder? Chats will not be deleted.",
                u"删除此文件夹？聊天不会被删除。");
}

QString AppLocalizations::doneAction() const {
    return pick(u"Done", u"完成");
}

QString AppLocalizations::searchChatsHint() const {
    return pick(u"Search chats…", u"搜索聊天…");
}

QString AppLocalizations::chatTypesHeader() const {
    return pick(u"Chat types", u"聊天类型");
}

QString AppLocalizations::excludePriorityNote() const {
    // The blank that ends the first English piece separates "Include" from "matches" once the
    // compiler has joined the two.
    return pick(u"Exclude takes priority: a chat matched here never shows, even if Include "
                u"matches it.",
                u"排除优先：此处匹配的聊天不会显示，即使包含条件也匹配。");
}

// ---- Chat screen

QString AppLocalizations::chatRemovedFromGroup() const {
    return pick(u"You were removed from this group", u"你已被移出此群");
}

QString AppLocalizations::chatJumpedToMessage() const {
    return pick(u"Jumped to message", u"已跳转到消息");
}

QString AppLocalizations::chatMessageNotFound() const {
    return pick(u"Message not found", u"消息不存在");
}

// A count of 12 gives "12 members" or "12 位成员". groupMemberCount() builds the same result from a
// narrower integer by joining instead of a pattern, so a change of wording belongs in both.
QString AppLocalizations::chatMembersCount(std::int64_t count) const {
    return isChinese() ? QStringLiteral("%1 位成员").arg(count)
                       : QStringLiteral("%1 members").arg(count);
}

QString AppLocalizations::chatGroupSubtitle() const {
    return pick(u"Group", u"群聊");
}

QString AppLocalizations::chatInfoAction() const {
    return pick(u"Chat Info", u"聊天信息");
}

QString AppLocalizations::chatSelectedCount(int count) const {
    // Three selected messages read "3 selected"; the Chinese adds a measure word after the number,
    // so it needs a pattern of its own.
    return isChinese() ? QStringLiteral("已选择 %1 条").arg(count)
                       : QStringLiteral("%1 selected").arg(count);
}

QString AppLocalizations::chatMuteAllNotice() const {
    // Names the cause, a mute set for the whole group. chatMutedAdminCanSpeak() gives the effect
    // and the exception for admins.
    return pick(u"Admin has enabled Mute All", u"管理员已开启全体禁言");
}

QString AppLocalizations::chatMutedAdminCanSpeak() const {
    return pick(u"Muted (Admin can speak)", u"已禁言（管理员可发言）");
}

QString AppLocalizations::chatOfficialOnly() const {
    // onlyOfficialInteraction() holds the same sentence for the people screens; the literals are
    // separate, so edit both.
    return pick(u"You can only interact with official accounts", u"你只能与官方账号互动");
}

QString AppLocalizations::chatGroupDisbanded() const {
    // The group itself has ended here, whereas chatRemovedFromGroup() and chatNoLongerMember()
    // concern the user's membership in a group that may go on.
    return pick(u"This group has been disbanded.", u"该群组已被解散。");
}

QString AppLocalizations::chatNoLongerMember() const {
    return pick(u"You are no longer a member of this group.", u"你已不再是该群组的成员。");
}

QString AppLocalizations::chatLoadFailed() const {
    return pick(u"Couldn't load messages", u"无法加载消息");
}

// Contacts panel and forward picker.

QString AppLocalizations::addFriendAction() const {
    return pick(u"Add Friend", u"添加好友");
}

// People and groups: profile, add friend, create group, group detail, members and name.

QString AppLocalizations::profileDetailsTitle() const {
    return pick(u"Detailed Profile", u"详细资料");
}

QString AppLocalizations::personalSignatureLabel() const {
    return pick(u"Personal signature", u"个性签名");
}

QString AppLocalizations::sendMessageAction() const {
    return pick(u"Send Message", u"发消息");
}

QString AppLocalizations::onlyOfficialInteraction() const {
    return pick(u"You can only interact with official accounts", u"你只能与官方账号互动");
}

QString AppLocalizations::addFriendTitle() const {
    return pick(u"Add Friend", u"添加好友");
}

QString AppLocalizations::addFriendHint() const {
    return pick(u"Enter UID or handle", u"输入UID或账号");
}

QString AppLocalizations::userNotFound() const {
    return pick(u"User not found", u"未找到用户");
}

QString AppLocalizations::staffSearchHint() const {
    // The search rule is worded from two sides: this text is for staff, and customerSearchHint()
    // for customers. The caller has to know which kind of user is signed in.
    return pick(u"Staff can only search other official accounts", u"员工只能搜索其他官方账号");
}

QString AppLocalizations::customerSearchHint() const {
    return pick(u"Customers can only search official accounts", u"客户只能搜索官方账号");
}

QString AppLocalizations::contactAddedMark() const {
    return pick(u"Added", u"已添加");
}

QString AppLocalizations::addPersonAction() const {
    return pick(u"Add", u"添加");
}

QString AppLocalizations::cannotAddYourself() const {
    return pick(u"You cannot add yourself as a contact", u"不能添加自己为联系人");
}

QString AppLocalizations::cannotAddThisUser() const {
    return pick(u"Cannot add this user", u"无法添加该用户");
}

QString AppLocalizations::createGroupTitle() const {
    return pick(u"Create Group", u"创建群聊");
}

QString AppLocalizations::groupNameHint() const {
    return pick(u"Enter group name", u"输入群名称");
}

QString AppLocalizations::selectMembersToAdd() const {
    return pick(u"Select members to add", u"选择要添加的成员");
}

QString AppLocalizations::searchContactsHint() const {
    return pick(u"Search contacts", u"搜索联系人");
}

QString AppLocalizations::createGroupAction() const {
    return pick(u"Create Group", u"创建群聊");
}

// Only the word is translated, and the bracketed number is the same for both languages: 12 gives
// "Contacts (12)". The blank before the bracket belongs to the shared pattern. countedLabel()
// builds the same shape from a label the caller supplies.
QString AppLocalizations::contactsSection(int count) const {
    return pick(u"Contacts", u"联系人") + QStringLiteral(" (%1)").arg(count);
}

QString AppLocalizations::groupsSection(int count) const {
    return pick(u"Group", u"群聊") + QStringLiteral(" (%1)").arg(count);
}

QString AppLocalizations::noContactsYet() const {
    return pick(u"No contacts yet", u"暂无联系人");
}

QString AppLocalizations::groupMemberCount(int count) const {
    return QString::number(count) + pick(u" members", u" 位成员");
}

QString AppLocalizations::forwardToTitle() const {
    return pick(u"Forward to", u"转发给");
}

QString AppLocalizations::createGroupConfirm() const {
    return pick(u"Create", u"创建");
}

// A complaint about a missing name, close in wording to groupNameHint(), which is the placeholder
// for the empty field. The Chinese texts differ just by the polite opening.
QString AppLocalizations::groupNameRequired() const {
    return pick(u"Group name is required", u"请输入群名称");
}

QString AppLocalizations::selectAtLeastOneMember() const {
    return pick(u"Select at least one member", u"请至少选择一名成员");
}

QString AppLocalizations::groupDetailsTitle() const {
    return pick(u"Group Chat Details", u"群聊详情");
}

QString AppLocalizations::memberListHidden() const {
    return pick(u"Member List Hidden", u"成员列表已隐藏");
}

QString AppLocalizations::groupMembersLabel() const {
    return pick(u"Members", u"成员");
}

QString AppLocalizations::groupIdLabel() const {
    return pick(u"Group ID", u"群组 ID");
}

// The Chinese uses 已复制, the word that matches copyAction(), and not the 已拷贝 of linkCopied().
QString AppLocalizations::groupIdCopied() const {
    return pick(u"Copied", u"已复制");
}

QString AppLocalizations::adminsHidMemberList() const {
    return pick(u"Admins have hidden the member list", u"管理员已隐藏成员列表");
}

QString AppLocalizations::contactAgentForHelp() const {
    return pick(u"Contact an agent directly if you need help", u"如需帮助，请直接联系客服");
}

QString AppLocalizations::onlyAdminVisible() const {
    return pick(u"Only Admin Visible", u"仅管理员可见");
}

QString AppLocalizations::moreMembersLabel() const {
    return pick(u"More", u"更多");
}

QString AppLocalizations::adminSettingsHeader() const {
    return pick(u"Admin Settings", u"管理设置");
}

QString AppLocalizations::groupNameLabel() const {
    return pick(u"Group Name", u"群名称");
}

QString AppLocalizations::muteAllTitle() const {
    return pick(u"Mute All", u"全体禁言");
}

// Describes the switch in its on state, so the same note can stay on screen whichever way the
// switch is set.
QString AppLocalizations::muteAllNote() const {
    return pick(u"When on, only admins can send messages", u"开启后，仅管理员可发送消息");
}

QString AppLocalizations::hideMemberListTitle() const {
    return pick(u"Hide Member List", u"隐藏成员列表");
}

QString AppLocalizations::hideMemberListNote() const {
    return pick(u"When on, non-admins cannot view member list",
                u"开启后，非管理员无法查看成员列表");
}

QString AppLocalizations::newMemberHistoryTitle() const {
    return pick(u"Show history for new members", u"新成员可查看历史消息");
}

// This and newMemberHistoryOff() describe the two states of one switch, so the caller must choose
// by the current value.
QString AppLocalizations::newMemberHistoryOn() const {
    return pick(u"New members can see all past messages", u"新成员可查看全部历史消息");
}

QString AppLocalizations::newMemberHistoryOff() const {
    return pick(u"New members only see pinned messages and messages after they join",
                u"新成员仅可查看置顶消息和入群后的消息");
}

// Shown for the on state, yet it tells what happens after switching off: pinned messages stay
// visible. This agrees with newMemberHistoryOff(), which names pinned messages as the exception.
QString AppLocalizations::newMemberHistoryOnFooter() const {
    return pick(u"Pinned messages stay visible to new members even when this is off.",
                u"关闭后，置顶消息仍对新成员可见。");
}

QString AppLocalizations::newMemberHistoryOffFooter() const {
    return pick(u"Changing this does not affect members who already joined.",
                u"此设置不影响已入群的成员。");
}

QString AppLocalizations::disbandGroupAction() const {
    return pick(u"Disband Group", u"解散群组");
}

QString AppLocalizations::leaveGroupAction() const {
    return pick(u"Leave Group", u"退出群组");
}

QString AppLocalizations::disbandGroupQuestion() const {
    return pick(u"Disband this group?", u"确定解散该群组吗？");
}

// Warns of a loss that hits all members and cannot be reversed. leaveGroupBody() speaks of the
// user's own messages only, so the two confirmations must not be exchanged.
QString AppLocalizations::disbandGroupBody() const {
    return pick(u"All members will be removed and the chat history deleted. This cannot be undone.",
                u"所有成员将被移除，聊天记录将被删除。此操作无法撤销。");
}

QString AppLocalizations::leaveGroupQuestion() const {
    return pick(u"Leave this group?", u"确定退出该群组吗？");
}

QString AppLocalizations::leaveGroupBody() const {
    return pick(u"You'll stop receiving its messages.", u"退出后将不再接收该群消息。");
}

QString AppLocalizations::memberManagementTitle() const {
    return pick(u"Member Management", u"成员管理");
}

QString AppLocalizations::addMembersTitle() const {
    return pick(u"Add Members", u"添加成员");
}

QString AppLocalizations::cancelAdminAction() const {
    // Withdraws the admin role from a member. "Cancel" here is not the button that closes a
    // dialog, which is cancelAction().
    return pick(u"Cancel Admin", u"取消管理员");
}

QString AppLocalizations::setAdminAction() const {
    return pick(u"Set as Admin", u"设为管理员");
}

QString AppLocalizations::removeFromGroupAction() const {
    return pick(u"Remove from group", u"移出群聊");
}

QString AppLocalizations::removeMemberAction() const {
    return pick(u"Remove", u"移除");
}

QString AppLocalizations::noMoreContactsToAdd() const {
    return pick(u"No more contacts to add", u"没有更多联系人可添加");
}

QString AppLocalizations::editGroupNameTitle() const {
    return pick(u"Edit Group Name", u"修改群名称");
}

// The name stands inside the sentence and its quotes, so each language needs a whole pattern: "A"
// gives "Remove "A" from the group?". As this is the only arg() call, a "%1" within the name is
// not filled again.
QString AppLocalizations::removeMemberQuestion(const QString& name) const {
    return isChinese() ? QStringLiteral("确定将“%1”移出群聊吗？").arg(name)
                       : QStringLiteral("Remove \"%1\" from the group?").arg(name);
}

// The label must already be translated, since only the bracketed number is added here: "Members"
// and 8 give "Members (8)".
QString AppLocalizations::countedLabel(const QString& label, int count) const {
    return QStringLiteral("%1 (%2)").arg(label).arg(count);
}

// Media sends: dropped folders and the profile picture.

QString AppLocalizations::folderZipBusy() const {
    // Refuses a second folder while one is being compressed, whereas compressingFolder() reports
    // the one in progress and folderZipFailed() its failure.
    return pick(u"Wait for the current folder to finish", u"请等待当前文件夹压缩完成");
}

QString AppLocalizations::folderZipFailed() const {
    return pick(u"Couldn't compress that folder", u"无法压缩该文件夹");
}

QString AppLocalizations::compressingFolder() const {
    return pick(u"Compressing folder…", u"正在压缩文件夹…");
}

// Attachments in the chat screen

QString AppLocalizations::dropFilesToSend() const {
    return pick(u"Drop files here to send", u"拖放文件到这里发送");
}

QString AppLocalizations::attachmentSendFailed() const {
    return pick(u"Couldn't send that file", u"无法发送该文件");
}

} // namespace tovik
