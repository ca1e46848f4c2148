#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tovik {

class StreamView;

// How the keys move between the chat's composer and its messages. The message rows are built
// after the composer, so the window's own tab order would pass them by.

// Gives the keys to the messages: their tab stop, else the newest message built; false when no
// message is built.
bool focusMessages(StreamView& stream, Qt::FocusReason reason);

// Whether `widget` is a text field that takes typing.
bool editsText(const QWidget* widget);

// Shift+Tab from the composer goes to the messages above it.
class ComposerBacktab final : public QObject {
public:
    ComposerBacktab(QWidget& field, std::function<StreamView*()> stream);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<StreamView*()> _stream;
};

// Tab from a message goes on to the composer below the messages.
class MessagesTabOut final : public QObject {
public:
    MessagesTabOut(StreamView& stream, QWidget& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _field;
};

} // namespace tovik
