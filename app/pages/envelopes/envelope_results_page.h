#pragma once

#include "app/pages/envelopes/envelope_results_view_model.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

class EnvelopeResultsContent;
class TextLinkButton;

// Who drew which share of one envelope, in a dialog: the title, the split and how many shares
// are drawn, then one row per share; the owner's "Export" saves the shares as CSV. It follows
// the envelope live and refreshes it when opened. Two results of the same envelope are equal,
// so opening them again returns to the open one.
class EnvelopeResultsScreen final : public vexo::Screen {
public:
    static constexpr double kWidth = 480;

    EnvelopeResultsScreen(std::shared_ptr<EnvelopeSession> session, proto::Lottery lottery);
    ~EnvelopeResultsScreen() override;

    EnvelopeResultsViewModel& model() { return _model; }
    EnvelopeResultsContent* content() const;
    // Null while the export is not offered.
    TextLinkButton* exportButton() const;

    // What "Saved", "Couldn't save" show through.
    std::function<void(const QString& text)> toast;

    void onPush() override;
    void onDetach() override;
    bool closesOnEscape() const override { return true; }
    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    EnvelopeResultsViewModel _model;
    QPointer<EnvelopeResultsContent> _content;
    vexo::Unsubscribe _listening;
};

} // namespace tovik
