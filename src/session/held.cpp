/*
 * Keeps, for each project, a block of bytes and one known flag per field, and answers questions
 * only where the flag is set. take() brings in what a finished command tells: a read-back or a
 * clear makes the whole project known, while a set command goes through setBy() and touches only
 * the fields it carries. Both sides find a field through placeOf(), which turns segment and
 * parameter into a flag index and a byte offset. Set commands count only while current_ names a
 * project, so an acknowledged SetProject has to come first.
 */
#include "held.h"

#include "model/commands.h"
#include "model/limits.h"

namespace stepper {

namespace {

bool isProject(int number) {
    const Limit& l = limitOf(Param::ProjectNumber);
    return number >= l.lo && number <= l.hi;
}

std::size_t fieldCount() { return kHeaderFields.size() + kSegmentFields.size() * kMaxSegments; }

// Where a field stands among the known flags, and in the block; nothing for
// a field the controller does not hold.
struct Place {
    std::size_t flag;
    const BlockField* field;
    std::size_t offset;  // of the field in the block
};
std::optional<Place> placeOf(int segment, Param param) {
    if (segment < 0 || segment > kMaxSegments) return std::nullopt;
    const std::vector<BlockField>& fields = segment == 0 ? kHeaderFields : kSegmentFields;
    // Flags run header first, then segment by segment from 1: with h header fields and s per
    // segment, segment 3 starts at h + 2s.
    const std::size_t first = segment == 0 ? 0 : kHeaderFields.size() + kSegmentFields.size() * (segment - 1);
    const std::size_t base = segment == 0 ? 0 : segmentOffset(segment);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].param == param) return Place{first + i, &fields[i], base + fields[i].offset};
    return std::nullopt;
}

}  // namespace

Held::Known* Held::slot(int project) {
    if (!isProject(project)) return nullptr;
    Known& k = projects_[project];
    // The flags must have their full length before a Place::flag indexes them; a new entry starts
    // with every field unknown.
    if (k.fields.empty()) k.fields.assign(fieldCount(), false);
    return &k;
}

const Held::Known* Held::slot(int project) const {
    // Looks up without creating, so asking about a project leaves no empty entry behind.
    const auto it = projects_.find(project);
    return it == projects_.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> Held::value(int project, int segment, Param param) const {
    const Known* k = slot(project);
    const auto place = placeOf(segment, param);
    if (!k || !place || !k->fields[place->flag]) return std::nullopt;
    return blockValue(k->block, place->offset, place->field->kind);
}

std::optional<Project> Held::project(int number) const {
    const Known* k = slot(number);
    if (!k) return std::nullopt;
    // The count comes first because it decides which segments must be known: with 3, segments 4
    // and up may stay unknown.
    const auto count = value(number, 0, Param::SegmentCount);
    if (!count) return std::nullopt;
    for (const BlockField& f : kHeaderFields)
        if (!value(number, 0, f.param)) return std::nullopt;
    // Capped because placeOf() has no place past kMaxSegments; a larger count would otherwise make
    // the project look unknown.
    for (int n = 1; n <= std::min<std::int64_t>(*count, kMaxSegments); ++n)
        for (const BlockField& f : kSegmentFields)
            if (!value(number, n, f.param)) return std::nullopt;
    return projectFromBlock(number, k->block);
}

ParameterBlock Held::block(int project) const {
    const Known* k = slot(project);
    if (!k) return ParameterBlock{};
    ParameterBlock shown{};
    for (int segment = 0; segment <= kMaxSegments; ++segment)
        for (const BlockField& f : segment == 0 ? kHeaderFields : kSegmentFields) {
            // Dereferenced without a test: the segment is in range and the parameter comes from
            // the very table placeOf() searches.
            const Place place = *placeOf(segment, f.param);
            // The stored block can still hold the old bytes of a field that became unknown, so it
            // is copied field by field, not returned whole.
            if (!k->fields[place.flag]) continue;
            for (std::size_t i = place.offset; i < place.offset + fieldWidth(f.kind); ++i) shown[i] = k->block[i];
        }
    return shown;
}

void Held::take(const CommandEnd& end) {
    const bool acknowledged = end.outcome == Outcome::Acknowledged;
    switch (end.command) {
    case Command::ReadProject: {
        if (end.outcome != Outcome::ReadBack) return;  // a broken read-back tells nothing
        const auto number = static_cast<int>(frameValues(end.frame).front());
        Known* k = slot(number);
        if (!k) return;
        k->block = end.block;
        k->fields.assign(fieldCount(), true);
        emit changed(number);
        return;
    }
    case Command::ClearProject:
        if (acknowledged) cleared(static_cast<int>(frameValues(end.frame).front()));
        return;
    case Command::ClearAll:
        if (!acknowledged) return;
        for (int n = limitOf(Param::ProjectNumber).lo; n <= limitOf(Param::ProjectNumber).hi; ++n) cleared(n);
        return;
    case Command::SetProject:
        // Unanswered, the controller may or may not have moved on to it.
        if (acknowledged)
            current_ = static_cast<int>(frameValues(end.frame).front());
        else
            current_.reset();
        break;
    default:
        break;
    }
    // Read-backs and clears have returned by now; SetProject comes through here like the remaining
    // commands.
    if (!commandInfo(end.command).storesParameters) return;
    setBy(end.frame, acknowledged);
}

void Held::setBy(const CommandFrame& frame, bool known) {
    if (!current_) return;  // whichever project it went to, this program does not know
    Known* k = slot(*current_);
    if (!k) return;
    const std::optional<Command> command = commandOf(frame);
    if (!command) return;
    const int segment = commandInfo(*command).segmentAddressed ? frameSegment(frame) : 0;
    // Without an acknowledgement the old bytes stay in the block, and the flags cleared below hide
    // them.
    if (known) applyAcknowledged(k->block, frame);
    for (Param p : commandParams(*command))
        if (const auto place = placeOf(segment, p)) k->fields[place->flag] = known;
    emit changed(*current_);
}

void Held::cleared(int project) {
    Known* k = slot(project);
    if (!k) return;
    // These zeros count as real values: with a known segment count of 0, project() needs only the
    // header.
    k->block.fill(0);
    k->fields.assign(fieldCount(), true);
    emit changed(project);
}

void Held::forget() {
    current_.reset();
    // The numbers are copied out so that changed() goes out after the map is emptied: a listener
    // that asks back finds nothing known, and cannot disturb a loop over the map.
    std::vector<int> known;
    for (const auto& [number, k] : projects_) known.push_back(number);
    projects_.clear();
    for (int number : known) emit changed(number);
}

}  // namespace stepper
