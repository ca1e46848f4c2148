#include "app/models/chat/chat_view_model.h"

#include "app/core/design/design_motion.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_dialog.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QSet>

#include <algorithm>

namespace tovik {
namespace {

const vexo::Logger& chatModelLog() {
    static const auto log = vexo::Log::tag(QStringLiteral("chat"));
    return log;
}

// The held placeholder of a queued message; the newest end is searched first, where they sit.
const proto::Message* placeholderOf(const std::vector<proto::Message>& held,
                                    const std::optional<QString>& clientMessageId) {
    if (!clientMessageId || clientMessageId->isEmpty()) {
        return nullptr;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->messageId() <= 0 && it->clientMessageId() == *clientMessageId) {
            return &*it;
        }
    }
    return nullptr;
}

// The order key of a section: (message id, client id); none for the removal notice.
struct ChatOrderKey {
    std::int64_t id = 0;
    QString clientId;
};

std::optional<ChatOrderKey> chatOrderKeyOf(const StreamSection& section) {
    if (const auto* message = dynamic_cast<const MessageSection*>(&section)) {
        const Message& m = message->message();
        return ChatOrderKey{m.id.value_or(0), m.clientMessageId.value_or(QString())};
    }
    if (const auto* system = dynamic_cast<const SystemSection*>(&section)) {
        return ChatOrderKey{system->messageId, QString()};
    }
    return std::nullopt;
}

QString chatMemberPrint(const std::shared_ptr<Member>& member) {
    if (!member) {
        return {};
    }
    return member->name + QLatin1Char('|') + member->nickname.value_or(QString()) +
           QLatin1Char('|') + (member->avatarFile ? member->avatarFile->fileId() : QString()) +
           QLatin1Char('|') + (member->isBot ? QLatin1Char('1') : QLatin1Char('0'));
}

QString chatContentPrint(const Message& message) {
    const MessageContent& content = message.content;
    return (content.rich ? content.rich->text() : QString()) + QLatin1Char('|') +
           (content.asset ? content.asset->fileId : QString()) + QLatin1Char('|') +
           (content.envelope ? QLatin1Char('1') : QLatin1Char('0'));
}

QString chatIdentityPrint(const Message& message) {
    return chatMemberPrint(message.sender) + QLatin1Char('|') +
           chatMemberPrint(message.reply ? message.reply->sender : nullptr);
}

bool chatHasWindow(const proto::Dialog& dialog) {
    return dialog.firstMessageId() >= 1 && dialog.lastMessageId() > 0;
}

} // namespace

ChatViewModel::ChatViewModel(ChatDialog& dialog) : ChatViewModel(dialog, Options()) {}

ChatViewModel::ChatViewModel(ChatDialog& dialog, Options options)
    : _dialog(dialog)
    , _options(std::move(options))
    , _controller(std::make_unique<StreamController>())
    , _linkedMessageMissing(_options.linkedMessageMissing)
    , _locateTarget(_options.locate) {
    // The stream shows the held window only: scrolling to its oldest end loads nothing more.
    _controller->setLoadMoreHistory([] {});
    _memberLoads = std::make_unique<ChatMemberLoads>([this] { return _dialog.memberStamp(); },
                                                     [this] { return _dialog.loadMembers(); },
                                                     [this] { notifyListeners(); });
}

ChatViewModel::~ChatViewModel() {
    dispose();
}

void ChatViewModel::dispose() {
    if (disposed()) {
        return;
    }
    close();
    stopFlashes();
    _listening.dispose();
    _controller->dispose();
    _selection.dispose();
    vexo::Emitter::dispose();
}

std::int64_t ChatViewModel::ownUid() const {
    return _dialog.ownUid();
}

const proto::Dialog& ChatViewModel::dialog() const {
    return _dialog.source().dialog();
}

// ---- lifecycle

void ChatViewModel::start() {
    if (std::exchange(_started, true) || _closed) {
        return;
    }
    hydrate();
    _listening.addDispose(
        vexo::Emitter::subscribe(_dialog.changeSources(), [this] { onUpdate(); }));
    // System lines are worded when they are mapped; the diff maps them again in the new
    // language and replaces the lines whose wording changed.
    _listening.addDispose(vexo::subscribe(currentLanguage(), [this] { syncMessages(); }));
    _memberLoads->start();
    vexo::detach(firstLoad());
}

QCoro::Task<void> ChatViewModel::firstLoad() {
    const auto self = vexo::weak(this);
    co_await loadMessages();
    if (!self || _closed) {
        co_return;
    }
    syncMessages();
    if (_locateTarget) {
        scrollTo(*_locateTarget);
    }
}

void ChatViewModel::setActive(bool active) {
    if (_active == active || _closed) {
        return;
    }
    _active = active;
    if (active) {
        if (!_removedFromGroup.value()) {
            _dialog.bindViewer(*this);
            _viewerBound = true;
        }
        if (_locateTarget) {
            scrollTo(*_locateTarget);
        }
    } else if (_viewerBound) {
        _dialog.unbindViewer(*this);
        _viewerBound = false;
    }
    notifyListeners();
}

void ChatViewModel::close() {
    if (std::exchange(_closed, true)) {
        return;
    }
    if (_viewerBound) {
        _dialog.unbindViewer(*this);
        _viewerBound = false;
    }
    _active = false;
    _memberLoads->close();
    _listening.dispose();
}

void ChatViewModel::hydrate() {
    const std::vector<proto::Message>& stored = _dialog.hydrate();
    if (stored.empty()) {
        return;
    }
    populateInitial(stored);
    _loading = false;
    notifyListeners();
}

void ChatViewModel::onUpdate() {
    if (_closed) {
        return;
    }
    followRemoval();
    _memberLoads->follow();
    syncMessages();
    if (_locateTarget && sectionOf(_locateTarget->messageId)) {
        scrollTo(*_locateTarget);
    }
}

void ChatViewModel::followRemoval() {
    const bool removed = _dialog.removedFromGroup();
    if (removed == _removedFromGroup.value()) {
        return;
    }
    _removedFromGroup.setValue(removed);
    if (removed) {
        _selection.clear();
        if (_viewerBound) {
            _dialog.unbindViewer(*this);
            _viewerBound = false;
        }
        _controller->addToPresent({std::make_shared<RemovedSection>(
            l10n().chatRemovedFromGroup(), vexo::clock().now().toMSecsSinceEpoch())});
    } else {
        for (StreamSection* section : _controller->sections()) {
            if (dynamic_cast<RemovedSection*>(section)) {
                _controller->remove(*section);
                break;
            }
        }
        if (_active) {
            _dialog.bindViewer(*this);
            _viewerBound = true;
        }
    }
    notifyListeners();
}

// ---- loading

QCoro::Task<void> ChatViewModel::loadMessages() {
    const auto self = vexo::weak(this);
    bool loading = chatHasWindow(dialog());
    if (!_controller->empty() && !_linkedMessageMissing) {
        loading = false;
    }
    const bool changed = loading != _loading || _loadError != nullptr;
    _loading = loading;
    _loadError = nullptr;
    if (changed) {
        notifyListeners();
    }
    try {
        co_await _dialog.refresh();
        if (!self) {
            co_return;
        }
        if (!_closed) {
            if (_controller->empty()) {
                populateInitial(_dialog.messages());
            } else {
                syncMessages();
            }
        }
    } catch (const RpcUnavailableException&) {
        // Network trouble shows as the connection state, not as an error panel.
    } catch (const RpcTimeoutException&) {
    } catch (const std::exception& error) {
        if (self && !_closed) {
            chatModelLog().d("chat: loadMessages failed",
                             {{"error", QString::fromUtf8(error.what())}});
            _loadError = std::current_exception();
        }
    }
    if (!self) {
        co_return;
    }
    _linkedMessageMissing = false;
    if (!_closed && (_loading || _loadError)) {
        _loading = false;
        notifyListeners();
    }
}

void ChatViewModel::retryLoadMessages() {
    vexo::detach(loadMessages());
}

// ---- the diff

int ChatViewModel::compareSections(const StreamSection& a, const StreamSection& b) {
    const auto keyA = chatOrderKeyOf(a);
    const auto keyB = chatOrderKeyOf(b);
    if (!keyA && !keyB) {
        return 0;
    }
    if (!keyA) {
        return 1;
    }
    if (!keyB) {
        return -1;
    }
    const std::int64_t idA = keyA->id;
    const std::int64_t idB = keyB->id;
    if (idA != 0 && idB != 0) {
        return idA < idB ? -1 : (idA > idB ? 1 : 0);
    }
    if (idA != 0) {
        return -1;
    }
    if (idB != 0) {
        return 1;
    }
    return keyA->clientId.compare(keyB->clientId);
}

ChatViewModel::UserMark ChatViewModel::userMark(std::int64_t uid) const {
    if (const auto cached = _userMarks.constFind(uid); cached != _userMarks.constEnd()) {
        return *cached;
    }
    UserMark mark;
    if (const proto::User* user = _dialog.source().knownUser(uid)) {
        mark = UserMark{true, user->nickname(),
                        proto::avatarFile(*user) ? proto::avatarFile(*user)->fileId() : QString(),
                        static_cast<int>(user->type())};
    }
    _userMarks.insert(uid, mark);
    return mark;
}

ChatViewModel::MappedFrom ChatViewModel::mappedFrom(const proto::Message& record,
                                                    const HeldIndex& index) const {
    const MessageSource& source = _dialog.source();
    MappedFrom from;
    from.content = record.content();
    if (record.messageId() > 0) {
        from.editInFlight = source.editInFlight(record.messageId());
    }
    if (record.editMessageId() > 0) {
        if (const auto found = index.constFind(record.editMessageId()); found != index.constEnd()) {
            from.editTargetTime = (*found)->timestamp();
            from.editTargetContent = (*found)->content();
        }
    }
    from.sender = userMark(record.senderUid());
    if (record.repliedMessageId() > 0) {
        from.repliedId = record.repliedMessageId();
        if (const auto found = index.constFind(record.repliedMessageId());
            found != index.constEnd()) {
            const proto::Message& quoted = **found;
            from.replyShown = source.draws(quoted);
            from.repliedContent = quoted.content();
            from.repliedSender = userMark(quoted.senderUid());
        }
    }
    const std::int64_t id = record.messageId();
    from.beforeHistory = id > 0 && id < source.dialog().firstMessageId();
    return from;
}

bool ChatViewModel::mappedUnchanged(const StreamSection& section, const proto::Message& record,
                                    const HeldIndex& index) const {
    const auto found = _mappedFrom.find(record.messageId());
    if (found == _mappedFrom.end()) {
        return false;
    }
    // The entry must be this very section (an expired entry keeps its control block, so a new
    // section never passes for an old one).
    const std::weak_ptr<StreamSection>& kept = found->second.section;
    const auto* current = kept.lock().get();
    if (current != &section) {
        return false;
    }
    return found->second.from == mappedFrom(record, index);
}

void ChatViewModel::rememberMapped(const StreamController::SectionPtr& section,
                                   const proto::Message& record, const HeldIndex* index) {
    if (record.messageId() <= 0 || !dynamic_cast<MessageSection*>(section.get())) {
        return;
    }
    if (index) {
        _mappedFrom[record.messageId()] = MappedEntry{section, mappedFrom(record, *index)};
    } else {
        _mappedFrom.erase(record.messageId());
    }
}

StreamController::SectionPtr ChatViewModel::mapSection(const MessageMapper& mapper,
                                                       const proto::Message& record,
                                                       std::optional<QString> inheritBubbleKey,
                                                       const HeldIndex* index) {
    ++_mapped;
    StreamController::SectionPtr section = mapper.toSection(record, std::move(inheritBubbleKey));
    if (section) {
        rememberMapped(section, record, index);
    }
    return section;
}

void ChatViewModel::populateInitial(const std::vector<proto::Message>& messages) {
    _userMarks.clear();
    const MessageMapper mapper(_dialog.source(), l10n());
    HeldIndex index;
    index.reserve(static_cast<qsizetype>(messages.size()));
    for (const proto::Message& m : messages) {
        if (m.messageId() > 0) {
            index.insert(m.messageId(), &m);
        }
    }
    std::vector<StreamController::SectionPtr> sections;
    sections.reserve(messages.size());
    for (const proto::Message& m : messages) {
        if (!MessageMapper::renders(m)) {
            continue;
        }
        if (auto section = mapSection(mapper, m, std::nullopt, &index)) {
            sections.push_back(std::move(section));
        }
    }
    std::reverse(sections.begin(), sections.end());
    _controller->addToHistory(std::move(sections));
}

void ChatViewModel::syncMessages() {
    if (_closed) {
        return;
    }
    ++_syncRuns;
    _userMarks.clear();
    _runOwnUid = _dialog.ownUid();
    const MessageMapper mapper(_dialog.source(), l10n());
    if (!syncChangesOnly(mapper)) {
        ++_fullSyncRuns;
        syncEverything(mapper);
    }
    _syncedStructure = _controller->structureVersion();
}

void ChatViewModel::refreshMessageSection(const MessageMapper& mapper,
                                          const StreamController::SectionPtr& section,
                                          const proto::Message& record, const HeldIndex& index,
                                          SectionReplacements& replacements) {
    auto* message = dynamic_cast<MessageSection*>(section.get());
    if (!message) {
        return;
    }
    if (message->senderUid() == _runOwnUid) {
        const MessageStatus status = mapper.statusOf(record);
        if (status != message->status.value()) {
            message->status.setValue(status);
        }
    }
    if (mappedUnchanged(*section, record, index)) {
        return;
    }
    auto next = mapSection(mapper, record, message->bubbleKey, &index);
    auto* nextMessage = dynamic_cast<MessageSection*>(next.get());
    if (!nextMessage) {
        return;
    }
    if (message->flyIn) {
        nextMessage->flyIn = message->flyIn;
    }
    const Message& before = message->message();
    const Message& after = nextMessage->message();
    if (chatContentPrint(before) != chatContentPrint(after) ||
        chatIdentityPrint(before) != chatIdentityPrint(after) ||
        before.stamp.editedAt != after.stamp.editedAt) {
        replacements.emplace_back(section.get(), std::move(next));
    } else {
        // The section stays: remember what it stands for now.
        rememberMapped(section, record, &index);
    }
}

void ChatViewModel::refreshSystemSection(const MessageMapper& mapper,
                                         const StreamController::SectionPtr& section,
                                         const proto::Message& record,
                                         SectionReplacements& replacements) {
    const auto* system = dynamic_cast<const SystemSection*>(section.get());
    if (!system) {
        return;
    }
    auto next = mapper.toSection(record);
    const auto* nextSystem = dynamic_cast<const SystemSection*>(next.get());
    if (nextSystem && (nextSystem->text != system->text || nextSystem->joined != system->joined)) {
        replacements.emplace_back(section.get(), std::move(next));
    }
}

void ChatViewModel::applyReplacements(SectionReplacements& replacements) {
    for (auto& [old, next] : replacements) {
        if (dynamic_cast<SystemSection*>(next.get())) {
            for (auto& weak : _systemSections) {
                if (weak.lock().get() == old) {
                    weak = next;
                }
            }
        }
        _controller->replace(*old, std::move(next));
    }
    replacements.clear();
}

void ChatViewModel::rememberSynced(const std::vector<proto::Message>& all) {
    _baseline.reset(all);
    _syncedOwnUid = _dialog.ownUid();
    _syncedFirstMessageId = dialog().firstMessageId();
    _syncedMarks = _userMarks;
    _pendingClientIds.clear();
    _systemSections.clear();
    const auto collect = [this](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
                if (!message->message().id && message->message().clientMessageId) {
                    _pendingClientIds.insert(*message->message().clientMessageId, true);
                }
            } else if (dynamic_cast<const SystemSection*>(section.get())) {
                _systemSections.push_back(section);
            }
        }
    };
    collect(_controller->history());
    collect(_controller->present());
}

bool ChatViewModel::syncedContextHolds() const {
    if (!_baseline.valid() || _controller->structureVersion() != _syncedStructure ||
        _dialog.ownUid() != _syncedOwnUid || dialog().firstMessageId() != _syncedFirstMessageId) {
        return false;
    }
    // Every sender and quoted sender the sections were mapped with still looks the same.
    for (auto it = _syncedMarks.constBegin(); it != _syncedMarks.constEnd(); ++it) {
        if (userMark(it.key()) != it.value()) {
            return false;
        }
    }
    return true;
}

ChatViewModel::HeldIndex ChatViewModel::neighbourIndex(const std::vector<proto::Message>& all,
                                                       std::size_t appendedFrom,
                                                       const proto::Message& record) const {
    HeldIndex index;
    const auto add = [&](std::int64_t id) {
        if (id <= 0) {
            return;
        }
        if (const auto position = _baseline.positionOf(id)) {
            index.insert(id, &all[*position]);
            return;
        }
        for (std::size_t i = appendedFrom; i < all.size(); ++i) {
            if (all[i].messageId() == id) {
                index.insert(id, &all[i]);
                return;
            }
        }
    };
    add(record.messageId());
    add(record.editMessageId());
    add(record.repliedMessageId());
    return index;
}

bool ChatViewModel::syncChangesOnly(const MessageMapper& mapper) {
    const std::vector<proto::Message>& all = _dialog.messages();
    if (!syncedContextHolds()) {
        return false;
    }
    const auto delta = _baseline.deltaTo(all);
    if (!delta) {
        return false;
    }
    const std::vector<proto::Message>& before = _baseline.held();

    // Plan first: anything only the full walk handles leaves before a section is touched.
    QHash<std::int64_t, bool> touchedIds;
    std::vector<std::pair<std::size_t, StreamController::SectionPtr>> refreshed;
    QHash<const StreamSection*, bool> refreshedSections;
    std::vector<StreamController::SectionPtr> collapsing;
    const auto sectionFor = [this](std::int64_t id) -> StreamController::SectionPtr {
        const auto found = _mappedFrom.find(id);
        if (found == _mappedFrom.end()) {
            return nullptr;
        }
        auto section = found->second.section.lock();
        return section && section->removalProgress.value() == 0 ? section : nullptr;
    };
    for (const std::size_t position : delta->changed) {
        const proto::Message& was = before[position];
        const proto::Message& now = all[position];
        if (was.type() == proto::MessageType::system || now.type() == proto::MessageType::system) {
            return false;
        }
        touchedIds.insert(now.messageId(), true);
        const bool rendered = MessageMapper::renders(was);
        const bool renders = MessageMapper::renders(now);
        if (!rendered && !renders) {
            continue;
        }
        auto section = rendered ? sectionFor(now.messageId()) : nullptr;
        if (!section) {
            return false; // a message that starts to show, or a section we cannot find
        }
        if (renders) {
            refreshedSections.insert(section.get(), true);
            refreshed.emplace_back(position, std::move(section));
        } else {
            collapsing.push_back(std::move(section));
        }
    }
    for (std::size_t i = delta->appendedFrom; i < all.size(); ++i) {
        const proto::Message& added = all[i];
        if (!added.clientMessageId().isEmpty() &&
            _pendingClientIds.contains(added.clientMessageId())) {
            return false; // the confirmation of a pending section
        }
        touchedIds.insert(added.messageId(), true);
    }
    for (const std::size_t position : ChatSyncBaseline::dependantsOf(before, touchedIds)) {
        const proto::Message& record = all[position];
        if (touchedIds.contains(record.messageId()) || !MessageMapper::renders(record)) {
            continue;
        }
        auto section = sectionFor(record.messageId());
        if (!section) {
            return false;
        }
        refreshedSections.insert(section.get(), true);
        refreshed.emplace_back(position, std::move(section));
    }

    // Apply.
    for (const auto& section : collapsing) {
        (void)_controller->removeAnimated(section);
    }
    SectionReplacements replacements;
    for (const auto& [position, section] : refreshed) {
        const proto::Message& record = all[position];
        refreshMessageSection(mapper, section, record,
                              neighbourIndex(all, delta->appendedFrom, record), replacements);
    }
    std::vector<StreamController::SectionPtr> added;
    for (std::size_t i = delta->appendedFrom; i < all.size(); ++i) {
        const proto::Message& record = all[i];
        if (!MessageMapper::renders(record)) {
            continue;
        }
        const HeldIndex index = neighbourIndex(all, delta->appendedFrom, record);
        if (auto section = mapSection(mapper, record, std::nullopt, &index)) {
            if (dynamic_cast<SystemSection*>(section.get())) {
                _systemSections.push_back(section);
            }
            added.push_back(std::move(section));
        }
    }

    // Statuses of the user's own messages follow receipts and the queue, and an edit on its
    // way shows before the service confirms it; neither changes the held records.
    const MessageSource& source = _dialog.source();
    const auto followOwn = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            auto* message = dynamic_cast<MessageSection*>(section.get());
            if (!message || message->senderUid() != _runOwnUid ||
                refreshedSections.contains(message)) {
                continue;
            }
            if (!message->message().id) {
                // A queued message: its status is the queue's state of its placeholder.
                if (const proto::Message* placeholder =
                        placeholderOf(all, message->message().clientMessageId)) {
                    const MessageStatus status = mapper.statusOf(*placeholder);
                    if (status != message->status.value()) {
                        message->status.setValue(status);
                    }
                }
                continue;
            }
            const std::int64_t id = *message->message().id;
            const auto position = _baseline.positionOf(id);
            if (!position) {
                continue;
            }
            const proto::Message& record = all[*position];
            const auto mapped = _mappedFrom.find(id);
            if (mapped != _mappedFrom.end() &&
                mapped->second.from.editInFlight != source.editInFlight(id)) {
                refreshMessageSection(mapper, section, record,
                                      neighbourIndex(all, delta->appendedFrom, record),
                                      replacements);
                continue;
            }
            const MessageStatus status = mapper.statusOf(record);
            if (status != message->status.value()) {
                message->status.setValue(status);
            }
        }
    };
    followOwn(_controller->history());
    followOwn(_controller->present());

    for (const auto& weak : _systemSections) {
        const auto section = weak.lock();
        const auto* system = dynamic_cast<const SystemSection*>(section.get());
        if (!system || system->messageId == 0) {
            continue;
        }
        if (const auto position = _baseline.positionOf(system->messageId)) {
            refreshSystemSection(mapper, section, all[*position], replacements);
        }
    }
    applyReplacements(replacements);

    if (!added.empty()) {
        const auto& present = _controller->present();
        const auto& history = _controller->history();
        const StreamSection* newest = !present.empty()   ? present.back().get()
                                      : !history.empty() ? history.front().get()
                                                         : nullptr;
        bool ordered = !newest || compareSections(*newest, *added.front()) <= 0;
        for (std::size_t i = 1; i < added.size() && ordered; ++i) {
            ordered = compareSections(*added[i - 1], *added[i]) <= 0;
        }
        _controller->addToPresent(std::move(added));
        if (!ordered) {
            _controller->reorder(&ChatViewModel::compareSections);
        }
    }
    _baseline.advance(all, *delta);
    for (auto it = _userMarks.constBegin(); it != _userMarks.constEnd(); ++it) {
        _syncedMarks.insert(it.key(), it.value());
    }
    return true;
}

void ChatViewModel::syncEverything(const MessageMapper& mapper) {
    const std::vector<proto::Message>& all = _dialog.messages();

    // 1. The messages that render, with their ids and client ids.
    std::vector<const proto::Message*> rendering;
    rendering.reserve(all.size());
    QSet<std::int64_t> ids;
    ids.reserve(static_cast<qsizetype>(all.size()));
    QSet<QString> clientIds;
    HeldIndex index; // every held message by id: edit targets and quotes are looked up here
    index.reserve(static_cast<qsizetype>(all.size()));
    for (const proto::Message& m : all) {
        if (m.messageId() > 0) {
            index.insert(m.messageId(), &m);
        }
        if (!MessageMapper::renders(m)) {
            continue;
        }
        rendering.push_back(&m);
        ids.insert(m.messageId());
        if (!m.clientMessageId().isEmpty()) {
            clientIds.insert(m.clientMessageId());
        }
    }

    // 2. Sections whose message left collapse, unless the same client id still renders: a sent
    // message by its id, a queued one (no id yet, say a cancelled send) by its client id.
    std::vector<StreamController::SectionPtr> gone;
    const auto collectGone = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            const auto key = chatOrderKeyOf(*section);
            if (!key || (key->id == 0 && key->clientId.isEmpty()) ||
                (key->id != 0 && ids.contains(key->id))) {
                continue;
            }
            if (key->clientId.isEmpty() || !clientIds.contains(key->clientId)) {
                gone.push_back(section);
            }
        }
    };
    collectGone(_controller->history());
    collectGone(_controller->present());
    for (const auto& section : gone) {
        if (section->removalProgress.value() == 0) {
            (void)_controller->removeAnimated(section);
        }
    }

    // 3./4. Pending sections whose message the service confirmed are replaced in place.
    QHash<QString, const proto::Message*> confirmedByClientId;
    for (const proto::Message* m : rendering) {
        if (!m->clientMessageId().isEmpty() && m->messageId() != 0) {
            confirmedByClientId.insert(m->clientMessageId(), m);
        }
    }
    for (StreamSection* section : _controller->sections()) {
        auto* message = dynamic_cast<MessageSection*>(section);
        if (!message || message->message().id || !message->message().clientMessageId ||
            message->message().clientMessageId->isEmpty()) {
            continue;
        }
        const auto found = confirmedByClientId.constFind(*message->message().clientMessageId);
        if (found == confirmedByClientId.constEnd()) {
            continue;
        }
        auto next = mapSection(mapper, **found, message->bubbleKey, &index);
        if (auto* nextMessage = dynamic_cast<MessageSection*>(next.get());
            nextMessage && message->flyIn) {
            nextMessage->flyIn = message->flyIn;
        }
        if (next) {
            _controller->replace(*message, std::move(next));
        }
    }

    // 5./6. Messages without a section are added at the newest end, all at once.
    QSet<std::int64_t> presentIds;
    presentIds.reserve(static_cast<qsizetype>(rendering.size()));
    QSet<QString> presentClientIds;
    const auto collectPresent = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
                if (message->message().id) {
                    presentIds.insert(*message->message().id);
                }
                if (message->message().clientMessageId &&
                    !message->message().clientMessageId->isEmpty()) {
                    presentClientIds.insert(*message->message().clientMessageId);
                }
            } else if (const auto* system = dynamic_cast<const SystemSection*>(section.get())) {
                if (system->messageId != 0) {
                    presentIds.insert(system->messageId);
                }
            }
        }
    };
    collectPresent(_controller->history());
    collectPresent(_controller->present());
    std::vector<StreamController::SectionPtr> added;
    for (const proto::Message* m : rendering) {
        if (presentIds.contains(m->messageId()) ||
            presentClientIds.contains(m->clientMessageId())) {
            continue;
        }
        if (auto section = mapSection(mapper, *m, std::nullopt, &index)) {
            added.push_back(std::move(section));
        }
    }
    if (!added.empty()) {
        _controller->addToPresent(std::move(added));
    }

    // 7.-10. Status, content and system lines of the sections of confirmed messages.
    HeldIndex byId;
    byId.reserve(static_cast<qsizetype>(rendering.size()));
    for (const proto::Message* m : rendering) {
        if (m->messageId() != 0) {
            byId.insert(m->messageId(), m);
        }
    }
    SectionReplacements replacements;
    const auto refresh = [&](const StreamController::SectionPtr& section) {
        std::int64_t id = 0;
        if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
            id = message->message().id.value_or(0);
        } else if (const auto* system = dynamic_cast<const SystemSection*>(section.get())) {
            id = system->messageId;
        }
        if (id == 0) {
            return;
        }
        const auto found = byId.constFind(id);
        if (found == byId.constEnd()) {
            return;
        }
        refreshMessageSection(mapper, section, **found, index, replacements);
        refreshSystemSection(mapper, section, **found, replacements);
    };
    for (const auto& section : _controller->history()) {
        refresh(section);
    }
    for (const auto& section : _controller->present()) {
        refresh(section);
    }
    for (auto& [old, next] : replacements) {
        _controller->replace(*old, std::move(next));
    }

    // 11.
    _controller->reorder(&ChatViewModel::compareSections);
    rememberSynced(all);
}

std::shared_ptr<MessageSection> ChatViewModel::sectionOf(std::int64_t messageId) const {
    const auto find = [messageId](const std::vector<StreamController::SectionPtr>& list)
        -> std::shared_ptr<MessageSection> {
        for (const auto& section : list) {
            auto message = std::dynamic_pointer_cast<MessageSection>(section);
            if (message && message->message().id == messageId &&
                section->removalProgress.value() == 0) {
                return message;
            }
        }
        return nullptr;
    };
    if (auto found = find(_controller->history())) {
        return found;
    }
    return find(_controller->present());
}

// ---- locating

void ChatViewModel::scrollToMessage(std::int64_t messageId) {
    scrollTo(LocateTarget{messageId, SectionPlacement::nearest, false, std::nullopt});
}

bool ChatViewModel::locate(std::int64_t messageId, std::optional<QString> query) {
    const std::vector<proto::Message>& held = _dialog.messages();
    const auto found = std::find_if(held.begin(), held.end(), [messageId](const auto& m) {
        return m.messageId() == messageId;
    });
    if (found == held.end() || !MessageMapper::renders(*found) || !sectionOf(messageId)) {
        return false;
    }
    scrollTo(LocateTarget{messageId, SectionPlacement::center, false, std::move(query)});
    return true;
}

void ChatViewModel::locateLinked(std::int64_t messageId) {
    scrollTo(LocateTarget{messageId, SectionPlacement::center, true, std::nullopt});
}

void ChatViewModel::recentre() {
    if (!_centredSection || _closed) {
        return;
    }
    vexo::frameTicker().afterNextFrame(
        [self = vexo::weak(this), centred = std::weak_ptr<MessageSection>(_centredSection)] {
            const std::shared_ptr<MessageSection> section = centred.lock();
            if (!self || self->_closed || !section || self->_centredSection != section) {
                return;
            }
            if (self->_locateTarget) {
                vexo::detach(self->attemptScroll(*self->_locateTarget));
            } else {
                vexo::detach(self->_controller->scrollToSection(section, SectionPlacement::center));
            }
        });
}

void ChatViewModel::scrollTo(LocateTarget target) {
    if (_closed) {
        return;
    }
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
        _centredSection = section;
    }
    const int scrollEnds = _scrollEnds;
    const bool reached = co_await _controller->scrollToSection(section, target.placement);
    if (!self || _closed || !reached || _locateTarget != target) {
        co_return;
    }
    _locateTarget.reset();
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
    _flashes[key] = vexo::timers().periodic(
        kFlashFrame, [this, start, finish, weakSection = std::weak_ptr<MessageSection>(section)] {
            auto held = weakSection.lock();
            const auto hold =
                std::chrono::duration_cast<std::chrono::microseconds>(DesignMotion::kHighlightHold);
            const auto fade =
                std::chrono::duration_cast<std::chrono::microseconds>(DesignMotion::kHighlightFade);
            const auto elapsed = vexo::clock().monotonic() - start;
            if (!held || _closed || elapsed >= hold + fade) {
                finish();
                return;
            }
            if (elapsed < hold) {
                held->highlight.setValue(1.0);
            } else {
                const double t = static_cast<double>((elapsed - hold).count()) /
                                 static_cast<double>(fade.count());
                held->highlight.setValue(1.0 - std::clamp(t, 0.0, 1.0));
            }
        });
}

void ChatViewModel::stopFlashes() {
    for (StreamSection* section : _controller->sections()) {
        if (auto* message = dynamic_cast<MessageSection*>(section);
            message && _flashes.count(message) > 0) {
            message->highlight.setValue(0.0);
            message->highlightQuery.setValue(std::nullopt);
        }
    }
    _flashes.clear();
}

// ---- read marking

void ChatViewModel::onScroll() {
    if (!readsScroll()) {
        return;
    }
    const auto now = vexo::clock().monotonic();
    if (_lastScrollMark && now - *_lastScrollMark < kScrollMarkInterval) {
        return;
    }
    _lastScrollMark = now;
    vexo::detach(_dialog.markRead(maxVisibleMessageId()));
}

void ChatViewModel::onScrollEnd() {
    ++_scrollEnds;
    if (_closed) {
        return;
    }
    vexo::frameTicker().afterNextFrame([self = vexo::weak(this)] {
        if (self && self->readsScroll()) {
            self->_dialog.readShown();
        }
    });
}

bool ChatViewModel::isAtBottom() const {
    return _controller->anchor() == StreamAnchor::bottom;
}

std::int64_t ChatViewModel::maxVisibleMessageId() const {
    const double height = _controller->box().height();
    const StreamPadding padding = _controller->padding();
    const double top = padding.top;
    const double bottom = height - padding.bottom;
    if (bottom <= top) {
        return 0;
    }
    std::int64_t best = 0;
    for (const StreamSlot slot : _controller->builtSlots()) {
        if (!_controller->hasSlot(slot)) {
            continue;
        }
        const auto* message = dynamic_cast<const MessageSection*>(&_controller->sectionAt(slot));
        if (!message || !message->message().id) {
            continue;
        }
        const double y = message->offset.y();
        const double h = message->height();
        if (y + h <= top || y >= bottom) {
            continue;
        }
        best = std::max(best, *message->message().id);
    }
    return best;
}

// ---- sending

bool ChatViewModel::submitText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || _closed || _removedFromGroup.value()) {
        return false;
    }
    _controller->setAnchor(StreamAnchor::bottom);
    _dialog.sendText(trimmed);
    return true;
}

} // namespace tovik
