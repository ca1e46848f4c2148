#pragma once

#include "app/models/message.h"
#include "app/widgets/composer/suggestion_list.h"
#include "shared/proto/messages/common_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace tovik {

class Keyboard;

// The suggestion lists that stand above the composer: the bot commands first, then the members,
// with a hairline between them when both show, on a surface whose top corners are rounded like
// a sheet's. One row is highlighted for the keyboard, the first at start: the arrow keys move it
// (wrapping around), Enter or Tab chooses it.
class ComposerSuggestionPanel final : public QWidget {
    Q_OBJECT

public:
    ComposerSuggestionPanel(std::vector<proto::BotCommand> commands,
                            std::vector<std::shared_ptr<Member>> members,
                            std::function<void(const proto::BotCommand&)> onCommand,
                            std::function<void(const Member&)> onMember, Keyboard* keyboard,
                            QWidget* parent = nullptr);

    CommandSuggestion* commandList() const { return _commands; }
    MentionSuggestion* mentionList() const { return _mentions; }
    // The rows of both lists, the commands first.
    int rowCount() const;
    SuggestionRow* row(int index) const;

    int highlighted() const { return _highlighted; }
    void moveHighlight(int step);
    // Chooses the highlighted row; false when there is none.
    bool chooseHighlighted();

    QSize sizeHint() const override;

    static constexpr double kHairlineInset = 16;

    // The surface the suggestions lie on at `rect`: its top corners rounded like a sheet's, its
    // bottom square (it stands on the composer).
    static void paintSheet(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int commandRows() const;
    void showHighlighted();

    QPointer<CommandSuggestion> _commands;
    QPointer<MentionSuggestion> _mentions;
    int _highlighted = 0;
};

} // namespace tovik
