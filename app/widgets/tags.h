#pragma once

#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

class AppLocalizations;

enum class TagTone { accent, muted, owner };

// A small coloured label beside a name: 18 high, one line, 7 on either side of the text.
class Tag : public QWidget {
    Q_OBJECT

public:
    Tag(const QString& label, TagTone tone, QWidget* parent = nullptr);

    static constexpr double kHeight = 18;
    static constexpr double kSidePadding = 7;

    const QString& label() const { return _label.text(); }
    void setLabel(const QString& label);
    TagTone tone() const { return _tone; }
    void setTone(TagTone tone);
    QColor background() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock _label;
    TagTone _tone;
};

// The official-account mark.
class OfficialTag final : public Tag {
    Q_OBJECT

public:
    explicit OfficialTag(const AppLocalizations& l10n, QWidget* parent = nullptr);
    void retranslate(const AppLocalizations& l10n);
};

// Shows or hides the official tag after a name whose owner changes (a chat's title, a message's
// sender): the tag is made on `parent` the first time it shows and takes no clicks (the row it
// sits in does); each call words it in `l10n`.
void showOfficialTag(QPointer<OfficialTag>& tag, bool shown, const AppLocalizations& l10n,
                     QWidget& parent);

// The bot mark.
class BotTag final : public Tag {
    Q_OBJECT

public:
    explicit BotTag(const AppLocalizations& l10n, QWidget* parent = nullptr);
    void retranslate(const AppLocalizations& l10n);
};

// A group role: the owner in the amber tone, an admin in the brand tint.
class RoleTag final : public Tag {
    Q_OBJECT

public:
    RoleTag(bool owner, const AppLocalizations& l10n, QWidget* parent = nullptr);
    void retranslate(const AppLocalizations& l10n);

private:
    bool _owner;
};

} // namespace tovik
