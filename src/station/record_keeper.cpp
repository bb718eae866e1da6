/*
 * Turns what a desk reports into stored records. The desk's state changes give the start time, and
 * the end of a transfer or of a clear command leads to keep(), which joins the result with the
 * context gathered so far and hands both to a Recorder. The outcome goes out as recorded() or
 * failed(). The setters change only what later records will say, so they are called before the
 * work they describe.
 */
#include "record_keeper.h"

#include <QFileInfo>

#include "model/commands.h"
#include "session/messages.h"

namespace stepper {

RecordKeeper::RecordKeeper(Desk& desk, const QString& place, QObject* parent)
    : QObject(parent), desk_(desk), place_(place), context_(RecordContext::here()) {
    connect(&desk_, &Desk::stateChanged, this, &RecordKeeper::onStateChanged);
    connect(&desk_, &Desk::transferFinished, this, &RecordKeeper::onTransferFinished);
    connect(&desk_, &Desk::commandEnded, this, &RecordKeeper::onCommandEnded);
}

void RecordKeeper::setPlace(const QString& place) {
    if (place == place_) return;
    place_ = place;
    // Dropping the store makes the next keep() open one at the new place; an unchanged place
    // returned above and keeps its open store.
    store_.reset();
}

RecordKeeper::~RecordKeeper() = default;

void RecordKeeper::setFile(const QString& path, const QByteArray& bytes) {
    context_.fileName = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    // Without bytes the hash stays empty, instead of being the hash of an empty file.
    context_.fileSha256 = bytes.isEmpty() ? QString() : fileSha256(bytes);
}

void RecordKeeper::setOperatorName(const QString& name) {
    context_.operatorName = name.trimmed().isEmpty() ? RecordContext::here().operatorName : name.trimmed();
}

// A command or a transfer starts when the desk leaves its idle state.
void RecordKeeper::onStateChanged(Desk::State state) {
    if (state == Desk::State::Command || state == Desk::State::Transfer) {
        // Only the first busy state sets the time. The reset below is queued, so handlers that run
        // in the same pass after the desk turns idle still find it.
        if (!startedAt_.isValid()) startedAt_ = QDateTime::currentDateTimeUtc();
    } else {
        // Idle again, or the port closed: whatever is recorded has been.
        QMetaObject::invokeMethod(this, [this] { startedAt_ = QDateTime(); }, Qt::QueuedConnection);
    }
}

void RecordKeeper::onTransferFinished(const TransferResult& result) {
    switch (desk_.job()) {
    case Desk::Job::Write: return keep(records::Action::Write, result);
    case Desk::Job::Restore: return keep(records::Action::Restore, result);
    default: return;
    }
}

// A clear is one command: its record says whether the controller took it.
void RecordKeeper::onCommandEnded(const CommandEnd& end) {
    if (end.command != Command::ClearProject && end.command != Command::ClearAll) return;
    TransferResult r;
    r.commandsSent = 1;
    r.status = end.ok()                             ? TransferResult::Status::Done
               : end.outcome == Outcome::PortLost ? TransferResult::Status::PortLost
                                                  : TransferResult::Status::Failed;
    if (end.command == Command::ClearAll) return keep(records::Action::ClearAll, r);
    // The project number is taken from the clear's own frame, since this result lists no written
    // projects.
    keep(records::Action::Clear, r, {int(frameValues(end.frame).front())});
}

void RecordKeeper::keep(records::Action action, const TransferResult& result, const QList<int>& projects) {
    RecordContext context = context_;
    context.backupContent = action == records::Action::Restore;
    context.projects = projects;
    // The file and serial number belong to the one write or restore they were given for.
    context_.fileName.clear();
    context_.fileSha256.clear();
    context_.serial.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!store_) {
        auto store = std::make_unique<records::RecordStore>();
        if (!store->open(records::recordsPlace(place_).path, records::RecordStore::Mode::Write))
            return emit failed(store->error());
        // Set only once open, so a failed open leaves store_ null and the next record tries again.
        store_ = std::move(store);
    }
    const Kept kept = Recorder(*store_, context).keep(action, desk_.location(), result,
                                                       startedAt_.isValid() ? startedAt_ : now, now);
    if (!kept) return emit failed(kept.error);
    emit recorded(kept.record);
}

}  // namespace stepper
