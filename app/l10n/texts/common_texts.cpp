/*
 * Gives the application's name and the shared button words in English or Chinese: each method
 * passes its English text first and its Chinese text second to the inherited pick, so swapping the
 * two would show the wrong language.
 */
#include "app/l10n/texts/common_texts.h"

namespace tovik {

QString CommonTexts::appTitle() const {
    return pick(u"Velmo", u"Orvane");
}

QString CommonTexts::back() const {
    return pick(u"Back", u"返回");
}

QString CommonTexts::close() const {
    return pick(u"Close", u"关闭");
}

QString CommonTexts::saveAction() const {
    return pick(u"Save", u"保存");
}

QString CommonTexts::couldntSave() const {
    return pick(u"Couldn't save, please try again", u"保存失败，请重试");
}

QString CommonTexts::cancelAction() const {
    return pick(u"Cancel", u"取消");
}

QString CommonTexts::clearAction() const {
    return pick(u"Clear", u"清除");
}

QString CommonTexts::confirmAction() const {
    return pick(u"Confirm", u"确认");
}

QString CommonTexts::deleteAction() const {
    return pick(u"Delete", u"删除");
}

QString CommonTexts::searchAction() const {
    return pick(u"Search", u"搜索");
}

// Holds the same pair of words as close(), but as a separate copy, so rewording one leaves the
// other unchanged.
QString CommonTexts::closeAction() const {
    return pick(u"Close", u"关闭");
}

QString CommonTexts::doneAction() const {
    return pick(u"Done", u"完成");
}

} // namespace tovik
