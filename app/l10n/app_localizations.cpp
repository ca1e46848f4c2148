#include "app/l10n/app_localizations.h"

#include <array>
#include <stdexcept>

namespace tovik {
namespace {

QString englishMonth(const QString& month) {
    static const std::array<const char*, 11> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov"};
    bool ok = false;
    const int number = month.toInt(&ok);
    if (ok && number >= 1 && number <= 11 && month == QString::number(number)) {
        return QString::fromLatin1(kMonths[static_cast<std::size_t>(number - 1)]);
    }
    return QStringLiteral("Dec");
}

} // namespace

QString AppLocalizations::pick(const char16_t* english, const char16_t* chinese) const {
    return QString::fromUtf16(isChinese() ? chinese : english);
}

QString AppLocalizations::appTitle() const {
    return pick(u"Velmo", u"Orvane");
}

QString AppLocalizations::galleryDate(const QString& month, int day, const QString& time) const {
    if (isChinese()) {
        return QStringLiteral("%1月%2日 %3").arg(month).arg(day).arg(time);
    }
    return QStringLiteral("%1 %2 at %3").arg(englishMonth(month)).arg(day).arg(time);
}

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

QString AppLocalizations::reconnecting() const {
    return pick(u"Reconnecting…", u"正在重新连接…");
}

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

UiLocale UiLocale::fromQLocale(const QLocale& locale) {
    UiLocale out{QLocale::languageToCode(locale.language()), {}, {}};
    if (locale.script() != QLocale::AnyScript) {
        out.script = QLocale::scriptToCode(locale.script());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        out.country = QLocale::territoryToCode(locale.territory());
    }
    return out;
}

QString UiLocale::name() const {
    QString out = language;
    for (const auto* part : {&script, &country}) {
        if (!part->isEmpty()) {
            out += QLatin1Char('_') + *part;
        }
    }
    return out;
}

bool isSupportedLanguage(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("zh");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const UiLocale& locale) {
    if (locale.language == QLatin1String("en")) {
        return std::make_unique<AppLocalizationsEn>();
    }
    if (locale.language == QLatin1String("zh")) {
        return std::make_unique<AppLocalizationsZh>();
    }
    throw std::invalid_argument("unsupported locale " + locale.name().toStdString());
}

UiLocale appLocaleFor(const std::optional<QString>& savedLanguage, const QLocale& systemLocale) {
    if (savedLanguage) {
        // Canonical form: QLocale maps deprecated codes to current ones; unknown codes give "C".
        const QString language = QLocale::languageToCode(QLocale(*savedLanguage).language());
        if (isSupportedLanguage(language)) {
            return UiLocale{language, {}, {}};
        }
    }
    const UiLocale system = UiLocale::fromQLocale(systemLocale);
    if (isSupportedLanguage(system.language)) {
        return system;
    }
    return UiLocale{QStringLiteral("en"), {}, {}};
}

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
