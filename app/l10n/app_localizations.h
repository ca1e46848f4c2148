#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// The message catalogue: every user-visible text is one member, with its English and Chinese
// wording side by side in the implementation (app_localizations.cpp, and a file per feature area:
// reader_texts.cpp, share_texts.cpp, chat_action_texts.cpp, envelope_texts.cpp). Screens read
// texts when they paint or lay out, so a language switch needs only a repaint.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    virtual QString languageCode() const = 0;
    bool isChinese() const { return languageCode() == QLatin1String("zh"); }

    // The application's display name, also the window title.
    QString appTitle() const;

    // Gallery date captions: within the current year, and in another year.
    QString galleryDate(const QString& month, int day, const QString& time) const;
    QString galleryDateInYear(const QString& month, int day, int year, const QString& time) const;

    // Sign-in and registration refusals.
    QString usernameOrPasswordIncorrect() const;
    QString usernameAlreadyExists() const;
    QString passwordRuleError() const;
    QString passwordRuleHint() const;
    QString invalidNickname() const;
    QString invalidActivationCode() const;

    // A failed server call, by kind.
    QString rpcNotAvailableYet() const;
    QString rpcTimedOut() const;
    QString rpcUnreachable() const;
    QString somethingWentWrong() const;
    // The action that repeats a failed server call.
    QString retry() const;

    // Connection status.
    QString reconnecting() const;
    QString reconnectAttempt(int attempt, int seconds) const;
    QString connecting() const;
    QString offline() const;

    // Opening and copying links from messages.
    QString openLinkQuestion() const;
    QString openLinkAction() const;
    QString copyLinkAction() const;
    QString openingLink() const;
    QString linkCopied() const;

    // Marks beside names: official accounts, bots, a group's owner and its admins.
    QString officialTag() const;
    QString botTag() const;
    QString ownerTag() const;
    QString adminTag() const;

    // Message previews: the chat list's last line, notification bodies, quoted lines.
    QString you() const; // a name for the signed-in user
    QString previewRedEnvelope() const;
    QString previewPhoto() const;
    QString previewVideo() const;
    QString previewFile() const;
    QString previewAudio() const;
    QString previewWithSender(const QString& name, const QString& preview) const;

    // System message lines; `names` is a list of names already joined.
    QString systemMemberJoined(const QString& names) const;
    QString systemContactAdded(const QString& names) const;
    QString systemGroupCreated(const QString& name) const;
    QString systemMemberRemoved(const QString& name, const QString& names) const;
    QString systemMemberLeft(const QString& name) const;
    QString systemGroupNameChanged(const QString& name, const QString& groupName) const;
    QString systemGroupAvatarChanged(const QString& name) const;
    QString systemGroupOwnerChanged(const QString& name) const;
    QString systemGroupDismissed(const QString& name) const;
    QString systemMessagePinned(const QString& name, const QString& preview) const;
    QString systemSomeMessagePinned(const QString& name) const;
    QString youJoinedTheGroup() const;
    // Sign-in, registration, activation and password screens.
    QString showPassword() const;
    QString hidePassword() const;
    QString back() const;
    QString close() const;
    QString welcomeBack() const;
    QString signInToContinue() const;
    QString brandTagline() const;
    QString usernameLabel() const;
    QString passwordLabel() const;
    QString loginAction() const;
    QString noAccountRegister() const;
    QString createYourAccount() const;
    QString registerTabAccount() const;
    QString registerTabPhone() const;
    QString registerTabEmail() const;
    QString usernameHint() const;
    QString confirmPasswordLabel() const;
    QString nicknameOptionalLabel() const;
    QString nicknameHint() const;
    QString registerAction() const;
    QString alreadyHaveAccount() const;
    QString usernameRequired() const;
    QString usernameLength() const;
    QString usernameAlphanum() const;
    QString passwordRequired() const;
    QString passwordsDontMatch() const;
    QString nicknameLength() const;
    QString enterActivationCode() const;
    QString activationSubtitle() const;
    QString activationCodeSource() const;
    QString activateAction() const;
    QString logoutAction() const;
    QString saveAction() const;
    QString currentPasswordLabel() const;
    QString newPasswordLabel() const;
    QString confirmNewPasswordLabel() const;
    QString incorrectPassword() const;
    QString passwordChanged() const;
    QString couldntSave() const;
    QString continueAction() const;
    QString changePasswordTitle() const;
    QString passwordWasReset() const;
    QString passwordTitle() const;
    QString cancelAction() const;
    QString logoutQuestion() const;
    QString logoutExplanation() const;
    // "Phone sign-up — Coming soon": the tab's label and the notice.
    QString signUpComingSoon(const QString& tab) const;
    // The kit's search field, switch rows and confirm button.
    QString clearAction() const;
    QString confirmAction() const;
    // What a screen reader calls the media screens' painted controls (camera, editors, picker).
    QString mediaTakePhoto() const;
    QString mediaRecordVideo() const;
    QString mediaStopRecording() const;
    QString mediaFlipCamera() const;
    QString mediaCancel() const;
    QString mediaDone() const;
    QString mediaUndo() const;
    QString mediaRotate() const;
    QString mediaMirror() const;
    QString mediaAspectRatio() const;
    QString mediaBrushPen() const;
    QString mediaBrushArrow() const;
    QString mediaBrushMarker() const;
    QString mediaBrushNeon() const;
    QString mediaBrushEraser() const;
    QString mediaColourRed() const;
    QString mediaColourOrange() const;
    QString mediaColourYellow() const;
    QString mediaColourGreen() const;
    QString mediaColourLightBlue() const;
    QString mediaColourBlue() const;
    QString mediaColourPurple() const;
    QString mediaColourWhite() const;
    QString mediaPhotoItem() const;
    QString mediaVideoItem() const;
    QString mediaCameraItem() const;
    // The media screens (camera, photo picker, editors), through the media host.
    QString cameraError() const;
    QString failedToAccessCamera() const;
    QString noCameraFound() const;
    QString cameraTapToEnableMic() const;
    QString cameraAccessRationale() const;
    QString openSettings() const;
    QString photoAccessTitle() const;
    QString allowPhotoAccess() const;
    QString limitedPhotosRationale() const;
    QString manage() const;
    QString addACaption() const;
    QString deleteAction() const;

    // The tooltip of the button that brings a chat back to its newest message.
    QString scrollToBottom() const;
    // Home screen, chat list, chat-list search and chat folders.
    QString allChats() const;
    QString chatsTab() const;
    QString contactsTab() const;
    QString settingsTab() const;
    QString searchAction() const;
    QString noChatsYet() const;
    QString noChatsInFolder() const;
    QString selectChatToStart() const;
    QString selectContactToView() const;
    QString selectSettingToView() const;
    QString searchMessagesTab() const;
    QString noResults() const;
    QString noMessagesFound() const;
    QString pinAction() const;
    QString unpinAction() const;
    QString couldntPin() const;
    QString couldntUnpin() const;
    QString newFolderTitle() const;
    QString editFolderTitle() const;
    QString folderNameLabel() const;
    QString includedChats() const;
    QString excludedChats() const;
    QString addChatsAction() const;
    QString excludeNote() const;
    QString chatTypePrivate() const;
    QString chatTypeGroups() const;
    QString chatTypeRead() const;
    QString leaveWithoutSaving() const;
    QString leaveAction() const;
    QString stayAction() const;

    // Emoji panel: the search field's hint and the title of the recently used group.
    QString searchEmoji() const;
    QString frequentlyUsedEmoji() const;

    // Message views: quoted content, the stamp, the pinned banner and the message menu.
    QString quotedRedEnvelope() const;
    QString quotedPhoto() const;
    QString quotedVideo() const;
    QString quotedAudio() const;
    QString quotedFile() const;
    QString stampPinned() const;
    QString viewAllPins() const;
    QString messageReplyAction() const;
    QString messageCopyAction() const;
    QString messageForwardAction() const;
    QString messagePinAction() const;
    QString messageEditAction() const;
    QString messageSelectAction() const;
    QString deleteForMe() const;
    QString deleteForEveryone() const;

    // Message stream: the day stamps of today and yesterday.
    QString streamToday() const;
    QString streamYesterday() const;

    // The composer: field, shortcuts menu, format menu, attachment panel and notices.
    QString typeAMessage() const;
    QString emojiToggle() const;
    QString keyboardToggle() const;
    QString attachAction() const;
    QString sendAction() const;
    QString closeAction() const;
    QString cutAction() const;
    QString copyAction() const;
    QString pasteAction() const;
    QString selectAllAction() const;
    QString formatMenu() const;
    QString formatBold() const;
    QString formatItalic() const;
    QString formatUnderline() const;
    QString formatStrikethrough() const;
    QString formatMonospace() const;
    QString editLink() const;
    QString removeLink() const;
    QString linkAction() const;
    QString clearFormat() const;
    QString linkUrlLabel() const;
    QString mediaAlbum() const;
    QString mediaFile() const;
    QString mediaRedEnvelope() const;
    QString noLongerGroupMember() const;
    QString backToChats() const;
    QString mutedCannotSend() const;
    QString editPhotoLabel() const;
    QString editVideoLabel() const;
    QString editAudioLabel() const;
    QString editFileLabel() const;

    // Settings: the panel, devices, profile, appearance, notifications, security and about.
    QString settingsTitle() const;
    QString idLine(std::int64_t uid) const;
    QString unknownName() const;
    QString notificationsTitle() const;
    QString deviceManagementTitle() const;
    QString accountSecurityTitle() const;
    QString appearanceTitle() const;
    QString chatFoldersTitle() const;
    QString languageTitle() const;
    QString aboutTitle() const;
    QString lightAppearance() const;
    QString darkAppearance() const;
    QString logOutDeviceQuestion(const QString& deviceName) const;
    QString editProfileTitle() const;
    QString nicknameLabel() const;
    QString signatureLabel() const;
    QString messageTextSizeTitle() const;
    QString previewTitle() const;
    QString previewPeerText() const;
    QString previewOwnText() const;
    QString pushNotificationsTitle() const;
    QString pushEnabledText() const;
    QString pushDisabledText() const;
    QString doNotDisturbTitle() const;
    QString doNotDisturbSubtitle() const;

    // Signing in without a keyring: the sign-in holds for this run only.
    QString signInNotKept() const;

    // Media in messages: the file card, its failures, saving and the gallery hand-off.
    QString fileUntitled() const;
    QString fileDownloadLink() const;
    QString fileShowInFolderLink() const;
    QString fileUploadPending() const;
    QString fileUploadPreparing() const;
    QString fileNoLongerAvailable() const;
    QString fileDownloadFailed() const;
    QString fileNoAppToOpen() const;
    QString fileCouldntOpen() const;
    QString assetSaved() const;
    QString assetCouldntSave() const;
    QString assetAllowStorageAccess() const;
    QString galleryVideoUnavailable() const;
    QString galleryPosition(int position, int count) const;

    // The gallery's video page: why a video cannot play, and its buttons' names.
    QString galleryVideoDownloadCancelled() const;
    QString galleryVideoDownloadFailed() const;
    QString galleryVideoMissingFromCache() const;
    QString galleryVideoPlayerError() const;
    QString galleryShareAction() const;
    QString galleryEditAction() const;
    QString galleryDeleteAction() const;
    QString galleryPictureInPicture() const;
    QString galleryPlaybackSpeed() const;
    QString galleryPlay() const;
    QString galleryPause() const;
    QString galleryPlaybackPosition() const;
    // The gallery's top bar: the button that opens Save, Share, Reply and Delete.
    QString galleryMoreAction() const;

    // Chat folder screens: the folder list, the editor's delete and the chat picker.
    QString createFolderAction() const;
    QString foldersHeader() const;
    QString folderListFooter() const;
    QString systemValue() const;
    QString chatsNotDeleted() const;
    QString deleteFolderAction() const;
    QString couldntDeleteFolder() const;
    QString deleteFolderQuestion() const;
    QString doneAction() const;
    QString searchChatsHint() const;
    QString chatTypesHeader() const;
    QString excludePriorityNote() const;

    // Chat screen.
    QString chatRemovedFromGroup() const;
    QString chatJumpedToMessage() const;
    QString chatMessageNotFound() const;
    QString chatMembersCount(std::int64_t count) const;
    QString chatGroupSubtitle() const;
    QString chatInfoAction() const;
    QString chatSelectedCount(int count) const;
    QString chatMuteAllNotice() const;
    QString chatMutedAdminCanSpeak() const;
    QString chatOfficialOnly() const;
    QString chatGroupDisbanded() const;
    QString chatNoLongerMember() const;
    QString chatLoadFailed() const;

    // Contacts panel and forward picker.
    QString addFriendAction() const;
    QString searchContactsHint() const;
    QString createGroupAction() const;
    QString contactsSection(int count) const;
    QString groupsSection(int count) const;
    QString noContactsYet() const;
    QString groupMemberCount(int count) const;
    QString forwardToTitle() const;
    QString createGroupConfirm() const;

    // People and groups: profile, add friend, create group, group detail, members and name.
    QString profileDetailsTitle() const;
    QString personalSignatureLabel() const;
    QString sendMessageAction() const;
    QString onlyOfficialInteraction() const;
    QString addFriendTitle() const;
    QString addFriendHint() const;
    QString userNotFound() const;
    QString staffSearchHint() const;
    QString customerSearchHint() const;
    QString contactAddedMark() const;
    QString addPersonAction() const;
    QString cannotAddYourself() const;
    QString cannotAddThisUser() const;
    QString createGroupTitle() const;
    QString groupNameHint() const;
    QString selectMembersToAdd() const;
    QString groupNameRequired() const;
    QString selectAtLeastOneMember() const;
    QString groupDetailsTitle() const;
    QString memberListHidden() const;
    QString groupMembersLabel() const;
    QString groupIdLabel() const;
    QString groupIdCopied() const;
    QString adminsHidMemberList() const;
    QString contactAgentForHelp() const;
    QString onlyAdminVisible() const;
    QString moreMembersLabel() const;
    QString adminSettingsHeader() const;
    QString groupNameLabel() const;
    QString muteAllTitle() const;
    QString muteAllNote() const;
    QString hideMemberListTitle() const;
    QString hideMemberListNote() const;
    QString newMemberHistoryTitle() const;
    QString newMemberHistoryOn() const;
    QString newMemberHistoryOff() const;
    QString newMemberHistoryOnFooter() const;
    QString newMemberHistoryOffFooter() const;
    QString disbandGroupAction() const;
    QString leaveGroupAction() const;
    QString disbandGroupQuestion() const;
    QString disbandGroupBody() const;
    QString leaveGroupQuestion() const;
    QString leaveGroupBody() const;
    QString memberManagementTitle() const;
    QString addMembersTitle() const;
    QString cancelAdminAction() const;
    QString setAdminAction() const;
    QString removeFromGroupAction() const;
    QString removeMemberAction() const;
    QString noMoreContactsToAdd() const;
    QString editGroupNameTitle() const;
    QString removeMemberQuestion(const QString& name) const;
    QString countedLabel(const QString& label, int count) const;

    // Media sends: dropped folders and the profile picture.
    QString folderZipBusy() const;
    QString folderZipFailed() const;
    QString compressingFolder() const;
    // Attachments in the chat screen
    QString dropFilesToSend() const;
    QString attachmentSendFailed() const;

    // What a screen reader says where the screen shows a mark instead of words: a chat-list
    // row's unread count and the delivery of one's own message.
    QString unreadForReader(std::int64_t count) const;
    QString messageSentState() const;
    QString messageDeliveredState() const;
    QString messageSeenState() const;
    QString messageFailedState() const;

    // The share window.
    QString shareConnecting() const;
    QString shareTitle() const;
    QString shareNoConversations() const;
    QString shareCaptionHint() const;
    QString shareCouldNotReach() const;
    QString shareOpenFirst() const;
    QString shareSignInFirst() const;
    QString shareSendingTo(const QString& chat) const;
    QString shareTextItem() const;
    QString shareCouldNotSend() const;

    // The chat screen's actions: the message menu, deleting, pinning and message links.
    QString copyMessageLinkAction() const;
    QString messageCopiedToast() const;
    QString messageLinkCopied() const;
    QString deleteThisMessage() const;
    QString deletingMessages() const;
    QString messageDeletedToast() const;
    QString failedToDeleteMessage() const;
    QString pinMessageQuestion() const;
    QString pinMessageExplanation() const;
    QString notifyAllMembers() const;
    QString couldntEditMessage() const;
    QString chatAccessDenied() const;
    QString noInternetConnection() const;
    QString tapToRetry() const;
    QString pinnedMessagesTitle() const;

    // The red-envelope screens: the bubble, the draw sheet, the results and the form.
    QString redEnvelope() const;
    // The bubble's outcome lines.
    QString envelopeSeeAllResults() const;
    QString envelopeTapToOpen() const;
    QString envelopeExpired() const;
    QString envelopeBetterLuck() const;
    // Followed by the amount in `formatCents` form.
    QString envelopeYouReceived(const QString& amount) const;
    // The draw sheet.
    QString envelopeOpen() const;
    QString sentARedEnvelope(const QString& sender) const;
    QString envelopeLetterReceived() const;
    QString envelopeEmptyGlyph() const;
    QString envelopePaidOffPlatform() const;
    QString allEnvelopesClaimed() const;
    QString envelopeSeeAllResultsLink() const;
    // The results.
    QString envelopeResults() const;
    QString envelopeSplit(bool lucky) const;
    QString envelopeSummary(bool lucky, int drawn, int total) const;
    QString envelopeAllClaimedTag() const;
    QString envelopeExportAction() const;
    QString envelopeSaved() const;
    QString envelopeCouldntSave() const;
    // The form.
    QString envelopeTitleLabel() const;
    QString envelopeNumberLabel() const;
    QString envelopeTotalLabel() const;
    QString envelopeSplitLabel() const;
    QString envelopeMax(int limit) const;
    QString envelopeLuckyNote() const;
    QString envelopeAllowSender() const;
    QString envelopeClosingNote() const;

protected:
    // The wording of the current language.
    QString pick(const char16_t* english, const char16_t* chinese) const;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("en"); }
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("zh"); }
};

// A locale as the interface chooses it: a language code with an optional script and country.
// (QLocale cannot hold a language without a country, which "en" and "zh" are.)
struct UiLocale {
    QString language;
    QString script;
    QString country;

    static UiLocale fromQLocale(const QLocale& locale);
    QString name() const; // "zh", "zh_Hans_CN"
    bool operator==(const UiLocale&) const = default;
};

// The catalogue of a supported locale; throws std::invalid_argument for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const UiLocale& locale);
bool isSupportedLanguage(const QString& languageCode);

// The interface locale at start: the saved language when supported, else the system locale when
// its language is supported (with its script and country), else English.
UiLocale appLocaleFor(const std::optional<QString>& savedLanguage, const QLocale& systemLocale);

// The current locale first, then "en" and "zh" unless equal to it.
std::vector<UiLocale> supportedLocalesIn(const UiLocale& current);

} // namespace tovik
