/*
 * Splits the work between a widget that owns its model and hands out its controls, and a screen
 * that holds the flow and a guarded pointer to that widget. The accessors for the controls, like
 * the screen's body(), read a QPointer, so a caller gets null whenever the widget behind one does
 * not exist.
 */
#pragma once

// The share window's only screen: a bar with Cancel, the title and Send over the picker (search,
// chats, shared files, caption), the progress of the send jobs, or a notice when sharing cannot
// go on.

#include "app/share/share_caption_controls.h"
#include "app/share/share_picker_model.h"
#include "app/share/share_rows.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/screen.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovik {

class SharePickerBody final : public QWidget {
public:
    explicit SharePickerBody(ShareFlow& flow, QWidget* parent = nullptr);
    ~SharePickerBody() override;

    SharePickerModel& model() { return *_model; }
    TextLinkButton* cancelButton() const { return _cancel; }
    TextLinkButton* sendButton() const { return _send; }
    SearchField* searchField() const { return _search; }
    ShareChatList* chatList() const { return _chats; }
    ShareItemStrip* itemStrip() const { return _strip; }
    QPlainTextEdit* captionField() const { return _caption; }
    ShareSendCircle* sendCircle() const { return _sendCircle; }
    ShareJobList* jobList() const { return _jobs; }
    EmptyState* notice() const { return _notice; }
    QWidget* failureBar() const { return _failureBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBar();
    QWidget* buildPicker();
    QWidget* buildProgress();
    void showContent();
    void refresh();
    void layoutChildren();

    // Members are destroyed before ~QWidget deletes the remaining children, so a child that refers
    // to the model must not use it in its own destructor.
    std::unique_ptr<SharePickerModel> _model;
    vexo::Unsubscribe _listening;
    std::optional<SharePickerContent> _shown;
    std::optional<ShareNotice> _shownNotice;
    // None of these pointers owns its widget. Each turns null by itself when the widget is
    // deleted, so test it before use.
    QPointer<QWidget> _bar;
    QPointer<TextLabel> _title;
    QPointer<TextLinkButton> _cancel;
    QPointer<TextLinkButton> _send;
    QPointer<QWidget> _content;
    QPointer<SearchField> _search;
    QPointer<ShareChatList> _chats;
    QPointer<vexo::ScrollView> _chatScroller;
    QPointer<EmptyState> _emptyList;
    QPointer<ShareItemStrip> _strip;
    QPointer<QPlainTextEdit> _caption;
    QPointer<ShareSendCircle> _sendCircle;
    QPointer<ShareJobList> _jobs;
    QPointer<vexo::ScrollView> _jobScroller;
    QPointer<EmptyState> _notice;
    QPointer<QWidget> _failureBar;
};

class SharePickerScreen final : public vexo::Screen {
public:
    // Keeps a reference, so the flow must outlive the screen.
    explicit SharePickerScreen(ShareFlow& flow) : _flow(flow) {}

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    bool canPop() const override { return false; }

    SharePickerBody* body() const { return _body; }

private:
    ShareFlow& _flow;
    // Guarded because the widget can be deleted while the screen lives on; body() then returns
    // null.
    QPointer<SharePickerBody> _body;
};

} // namespace tovik
