#include "records/figures.h"

#include "records/record_store.h"

namespace stepper::records {

std::optional<ShiftPattern> ShiftPattern::parse(const QString& text, QString* error)
{
    Q_UNUSED(text);
    if (error) error->clear();
    return std::nullopt;
}

QString ShiftPattern::text() const { return QString(); }

int ShiftPattern::count() const { return int(minutes_.size()); }

int ShiftPattern::shiftAt(const QDateTime& time) const
{
    Q_UNUSED(time);
    return -1;
}

std::pair<QDateTime, QDateTime> ShiftPattern::period(const QDateTime& time, int back) const
{
    Q_UNUSED(time);
    Q_UNUSED(back);
    return {};
}

Figures RecordStore::figures(const FigureFilter& filter) const
{
    Q_UNUSED(filter);
    return Figures();
}

}  // namespace stepper::records
