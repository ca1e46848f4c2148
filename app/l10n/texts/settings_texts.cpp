/*
 * Words the settings panel and its pages. Most texts are fixed pairs resolved by pick(); the
 * log-out question picks a whole template through isChinese(), and the ID line is the same in both
 * languages. The language is asked for again on each call that needs it, so texts already handed
 * out do not change and must be fetched again after a switch.
 */
#include "app/l10n/texts/settings_texts.h"

namespace tovik {

QString SettingsTexts::settingsTitle() const {
    return pick(u"Settings", u"设置");
}

// The number is written as plain digits without grouping, so 1234567 gives "ID: 1234567".
QString SettingsTexts::idLine(std::int64_t uid) const {
    return QStringLiteral("ID: %1").arg(uid);
}

QString SettingsTexts::unknownName() const {
    return pick(u"Unknown", u"未知");
}

QString SettingsTexts::notificationsTitle() const {
    return pick(u"Notifications", u"通知");
}

QString SettingsTexts::deviceManagementTitle() const {
    return pick(u"Device Management", u"设备管理");
}

QString SettingsTexts::accountSecurityTitle() const {
    return pick(u"Account & Security", u"账号与安全");
}

QString SettingsTexts::appearanceTitle() const {
    return pick(u"Appearance", u"外观");
}

QString SettingsTexts::chatFoldersTitle() const {
    return pick(u"Chat Folders", u"聊天文件夹");
}

QString SettingsTexts::languageTitle() const {
    return pick(u"Language", u"语言");
}

QString SettingsTexts::aboutTitle() const {
    return pick(u"About Velmo", u"关于Orvane");
}

QString SettingsTexts::lightAppearance() const {
    return pick(u"Light", u"浅色");
}

QString SettingsTexts::darkAppearance() const {
    return pick(u"Dark", u"深色");
}

// The name stands inside the sentence in Chinese, hence a template per language. There is a single
// arg() call, so a "%1" within the device name is not replaced in turn.
QString SettingsTexts::logOutDeviceQuestion(const QString& deviceName) const {
    if (isChinese()) {
        return QStringLiteral("确定将“%1”退出登录吗？").arg(deviceName);
    }
    return QStringLiteral("Log out \"%1\"?").arg(deviceName);
}

QString SettingsTexts::editProfileTitle() const {
    return pick(u"Edit Profile", u"编辑资料");
}

QString SettingsTexts::nicknameLabel() const {
    return pick(u"Nickname", u"昵称");
}

QString SettingsTexts::signatureLabel() const {
    return pick(u"Personal signature", u"个性签名");
}

QString SettingsTexts::messageTextSizeTitle() const {
    return pick(u"Message text size", u"消息字号");
}

QString SettingsTexts::previewTitle() const {
    return pick(u"Preview", u"预览");
}

// Sample text for the peer's side of the message preview; the order number is part of the literal
// and refers to no data. previewOwnText() is worded as the reply to it.
QString SettingsTexts::previewPeerText() const {
    return pick(u"Your order #8821 ships tomorrow.", u"您的订单 #8821 明天发货。");
}

QString SettingsTexts::previewOwnText() const {
    return pick(u"Got it, thanks.", u"好的，谢谢。");
}

QString SettingsTexts::pushNotificationsTitle() const {
    return pick(u"Push notifications", u"推送通知");
}

QString SettingsTexts::pushEnabledText() const {
    return pick(u"Enabled", u"已启用");
}

QString SettingsTexts::pushDisabledText() const {
    // The two English pieces have no comma between them, so the compiler joins them into one
    // argument. The space before the closing quote of the first keeps "is" and "closed" apart.
    return pick(u"Disabled — enable in system settings to receive new messages when the app is "
                u"closed",
                u"已禁用 — 请在系统设置中启用以便在应用关闭时接收新消息");
}

QString SettingsTexts::doNotDisturbTitle() const {
    return pick(u"Do Not Disturb", u"免打扰");
}

QString SettingsTexts::doNotDisturbSubtitle() const {
    return pick(u"Mute all notification sounds and vibrations", u"关闭所有通知声音和振动");
}

} // namespace tovik
