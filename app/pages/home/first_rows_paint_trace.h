#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstddef>

class QWidget;

namespace tovik {

class ChatListModel;

// Logs, once, the moment the rows of the list's two top chats have both been painted: where a
// launch with a saved sign-in ends for the person waiting. Ids only; chat titles stay out of
// the log.
class FirstRowsPaintTrace final : public QObject {
public:
    FirstRowsPaintTrace(const ChatListModel& model, QObject* parent);

    void watch(QWidget& tile, const QString& dialogId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::size_t kTopRows = 2;

    void logWhenTopRowsPainted();

    const ChatListModel& _model;
    QHash<QObject*, QString> _idOfTile;
    QSet<QString> _painted;
    bool _logged = false;
};

} // namespace tovik
