#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace tovik {

// The user's own avatar at the start of a large-title header: a small round avatar that
// opens something (the settings) when clicked.
class HeaderAvatar final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSide = 34;

    HeaderAvatar(QString name, std::int64_t uid, ImageProviderPtr image,
                 std::function<void()> onTap, Phrase tooltip, QWidget* parent = nullptr);
    ~HeaderAvatar() override;

    TovikAvatar& avatar() const { return *_avatar; }
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<TovikAvatar> _avatar;
    std::function<void()> _onTap;
    Phrase _tooltip;
};

// The header of a top-level panel (the chat list, the contacts, the settings): an optional
// leading widget, the title in the large style, and the actions at the end. A middle widget
// (a search field) may stand in place of the title.
class LargeTitleHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeight = 60;
    static constexpr double kSidePadding = 14;
    static constexpr double kGap = 10;

    explicit LargeTitleHeader(Phrase title, QWidget* parent = nullptr);
    ~LargeTitleHeader() override;

    // Owned by the header; null removes it.
    void setLeading(QWidget* leading);
    QWidget* leading() const { return _leading; }
    void setActions(std::vector<QWidget*> actions);
    // Shown in place of the title while set; null shows the title again.
    void setMiddle(QWidget* middle);
    QWidget* middle() const { return _middle; }
    const QString& title() const { return _title.text(); }
    // Something else (a connection status) stands where the title goes.
    void setTitleShown(bool shown);
    bool titleShown() const { return _titleShown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    double titleLeft() const;
    double actionsLeft() const;

    Phrase _titlePhrase;
    TextBlock _title;
    QPointer<QWidget> _leading;
    QPointer<QWidget> _middle;
    std::vector<QPointer<QWidget>> _actions;
    bool _titleShown = true;
};

} // namespace tovik
