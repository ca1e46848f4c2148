#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen_stack_configuration.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace vexo {

class ScreenBackHandler;
class ScreenEntryView;

// Shows a base screen with a list of screens layered above it. Declarative: its owner gives it
// a new configuration and the stack works out which entries appear (entry transition), which
// disappear (exit transition, then the screen's `onRemoved`), their order, which entry gets the
// keyboard focus, whether anything can be popped, and what Escape does.
//
// Each entry is a child widget holding the screen's content, created once by `buildPresenter`
// and kept while the entry lives, also while it is hidden or moves in the order. A
// configuration with an unchanged list creates nothing and starts no animation. While its
// transition moves or fades an entry, the entry shows a picture of its content instead of
// painting it live.
//
// Keyboard: Tab and Shift+Tab stay inside the top covering entry. Escape first takes the focus
// out of a text field; otherwise it pops the top covering screen when that closes on Escape,
// and leaves the key to a stack around this one (a sheet's own) when nothing here closes.
class ScreenStack : public QWidget, public HasWeak {
public:
    explicit ScreenStack(ScreenStackConfiguration configuration, QWidget* parent = nullptr);
    ~ScreenStack() override;

    void setConfiguration(ScreenStackConfiguration configuration);
    // Brings the content of every entry that is not leaving up to date (`rebuildPresenter`),
    // for changes that concern all screens, such as the locale.
    void rebuildScreens();

    // The home entry, then the entries above it bottom first, exiting ones included.
    std::vector<const ScreenSlot*> slots() const;
    const ScreenSlot* slotOf(const Screen& screen) const;
    // The entry widget of a displayed screen, and the content inside it.
    QWidget* entryWidget(const Screen& screen) const;
    QWidget* presenterOf(const Screen& screen) const;
    // The last covering entry, or the home entry.
    const ScreenSlot& topSlot() const;
    // Some covering entry may be popped.
    bool canPop() const { return _canPop; }
    const ScreenBackHandler* backHandlerOf(const Screen& screen) const;

    // Notifies when the can-pop flag changed, one frame after the change.
    Emitter& navigationChanges() { return _navigationChanges; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry;

    std::unique_ptr<Entry> makeEntry(const ScreenPtr& screen, std::chrono::milliseconds duration,
                                     double value);
    void updateHome(const ScreenPtr& home);
    void reorder();
    void startExit(Entry& entry);
    void finishExit(ScreenSlot* slot);
    void synchronise();
    void updateCanPop();
    void scheduleFocusHandoff();
    void handOffFocus();
    void relayout();
    void layoutEntry(Entry& entry);
    void restack();
    // Whether Escape did something here; when not, it goes on to the stack around this one.
    bool dismiss();
    Entry* findEntry(const Screen& screen) const;
    Entry* topEntry() const;
    void disposeEntry(Entry& entry);
    static void rebuildContent(Entry& entry);

    ScreenStackConfiguration _configuration;
    std::unique_ptr<Entry> _home;
    std::vector<std::unique_ptr<Entry>> _entries;
    std::vector<QWidget*> _order;
    bool _canPop = false;
    PublicEmitter _navigationChanges;
    const ScreenSlot* _focusedSlot = nullptr;
    bool _focusHandoffPending = false;
    bool _reconfiguring = false;
    std::vector<ScreenSlot*> _exitsEndedWhileReconfiguring;
    // Deferred steps hold a weak reference and do nothing once the stack is gone.
};

} // namespace vexo
