// The chat's locating: bringing a message into view (nearest or centred), keeping a centred
// message in the middle while the insets move, and the highlight that flashes on it once reached.

#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>

namespace tovik {

void ChatViewModel::scrollToMessage(std::int64_t messageId) {
    scrollTo(LocateTarget{messageId, SectionPlacement::nearest, false, std::nullopt});
}

bool ChatViewModel::locate(std::int64_t messageId, std::optional<QString> query) {
    const std::vector<proto::Message>& held = _dialog.messages();
    const auto found = std::find_if(held.begin(), held.end(), [messageId](const auto& m) {
        return m.messageId() == messageId;
    });
    // All three conditions are needed: a held message may not render, and a rendering one may have
    // no section yet or one that is collapsing.
    if (found == held.end() || !MessageMapper::renders(*found) || !sectionOf(messageId)) {
        return false;
    }
    scrollTo(LocateTarget{messageId, SectionPlacement::center, false, std::move(query)});
    return true;
}

// Unlike locate, this does not check for the message. The target stays pending, and onUpdate tries
// again once a section appears.
void ChatViewModel::locateLinked(std::int64_t messageId) {
    scrollTo(LocateTarget{messageId, SectionPlacement::center, true, std::nullopt});
}

void ChatViewModel::recentre() {
    if (!_centredSection || _closed) {
        return;
    }
    // The section is held weakly across the frame and compared again, because it may be gone or
    // another message may have been centred by then.
    vexo::frameTicker().afterNextFrame(
        [self = vexo::weak(this), centred = std::weak_ptr<MessageSection>(_centredSection)] {
            const std::shared_ptr<MessageSection> section = centred.lock();
            if (!self || self->_closed || !section || self->_centredSection != section) {
                return;
            }
            if (self->_locateTarget) {
                vexo::detach(self->attemptScroll(*self->_locateTarget));
            } else {
                // The locate was already completed, so this only moves the stream; marking read
                // and flashing are not repeated.
                vexo::detach(self->_controller->scrollToSection(section, SectionPlacement::center));
            }
        });
}

void ChatViewModel::scrollTo(LocateTarget target) {
    if (_closed) {
        return;
    }
    // The newest request replaces a pending one. The frame callback compares targets, so an older
    // request that still fires gives up.
    _locateTarget = target;
    _centredSection.reset();
    vexo::frameTicker().afterNextFrame([self = vexo::weak(this), target] {
        if (!self || self->_closed || self->_locateTarget != target) {
            return;
        }
        vexo::detach(self->attemptScroll(target));
    });
}

QCoro::Task<void> ChatViewModel::attemptScroll(LocateTarget target) {
    const auto self = vexo::weak(this);
    std::shared_ptr<MessageSection> section = sectionOf(target.messageId);
    if (!section) {
        co_return; // stays pending until the section shows up
    }
    if (target.placement == SectionPlacement::center) {
        // Set before the wait, so that insets moving during the scroll can already recentre it.
        _centredSection = section;
    }
    const int scrollEnds = _scrollEnds;
    const bool reached = co_await _controller->scrollToSection(section, target.placement);
    // A false result or a newer target leaves `_locateTarget` untouched, so the request that is
    // current stays pending.
    if (!self || _closed || !reached || _locateTarget != target) {
        co_return;
    }
    _locateTarget.reset();
    // `_scrollEnds` was copied before the wait. If it moved meanwhile, this call does not mark the
    // message read itself.
    if (!_removedFromGroup.value() && _scrollEnds == scrollEnds) {
        vexo::detach(_dialog.markRead(target.messageId));
    }
    if (target.announce && _options.toast) {
        _options.toast(l10n().chatJumpedToMessage());
    }
    flashHighlight(section, target.highlightQuery);
}

void ChatViewModel::flashHighlight(const std::shared_ptr<MessageSection>& section,
                                   std::optional<QString> query) {
    section->highlight.setValue(1.0);
    section->highlightQuery.setValue(std::move(query));
    const auto start = vexo::clock().monotonic();
    MessageSection* key = section.get();
    // Runs for a section that is already destroyed too: the raw pointer serves only as the map
    // key, so its entry can still be erased.
    const auto finish = [this, key, weakSection = std::weak_ptr<MessageSection>(section)] {
        if (auto held = weakSection.lock()) {
            held->highlight.setValue(0.0);
            held->highlightQuery.setValue(std::nullopt);
            if (_centredSection == held) {
                _centredSection.reset();
            }
        }
        // Destroying the timer from its own callback is allowed.
        _flashes.erase(key);
    };
    // Locating the same section again overwrites its timer, and the flash starts afresh. The
    // callback captures this directly, which is why dispose clears the timers through stopFlashes.
    _flashes[key] = vexo::timers().periodic(
        kFlashFrame, [this, start, finish, weakSection = std::weak_ptr<MessageSection>(section)] {
            auto held = weakSection.lock();
            const auto hold =
                std::chrono::duration_cast<std::chrono::microseconds>(DesignMotion::kHighlightHold);
            const auto fade =
                std::chrono::duration_cast<std::chrono::microseconds>(DesignMotion::kHighlightFade);
            // Measured by the clock and not by counting ticks, so late ticks do not lengthen the
            // flash.
            const auto elapsed = vexo::clock().monotonic() - start;
            if (!held || _closed || elapsed >= hold + fade) {
                finish();
                return;
            }
            if (elapsed < hold) {
                held->highlight.setValue(1.0);
            } else {
                // Falls linearly after the hold: if the fade lasted 400 ms, 100 ms into it t is
                // 0.25 and the highlight 0.75.
                const double t = static_cast<double>((elapsed - hold).count()) /
                                 static_cast<double>(fade.count());
                held->highlight.setValue(1.0 - std::clamp(t, 0.0, 1.0));
            }
        });
}

void ChatViewModel::stopFlashes() {
    // Goes through the live sections and looks each one up, because a key in `_flashes` may point
    // to a section that no longer exists and must not be dereferenced.
    for (StreamSection* section : _controller->sections()) {
        if (auto* message = dynamic_cast<MessageSection*>(section);
            message && _flashes.count(message) > 0) {
            message->highlight.setValue(0.0);
            message->highlightQuery.setValue(std::nullopt);
        }
    }
    _flashes.clear();
}

} // namespace tovik
