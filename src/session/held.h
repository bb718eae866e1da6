#pragma once
// What the controller on a desk's port holds, as far as this program knows:
// one value per field of every project, each unknown until a read-back
// brought it or a set command the controller acknowledged put it there. The
// desk keeps it from every command that ends on its line, its transfers'
// too; the windows observe it and never keep a copy of their own.
//
// Set commands go to the project the controller is being set up for, which
// is known only once a SetProject was acknowledged. A command whose end is
// not known (no reply, an echo with other values) leaves what it would have
// set unknown. Everything is forgotten when the port closes, or when the
// one who drives the line says another controller may now be on it.
#include <QObject>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/parameter_block.h"
#include "model/project.h"
#include "session/session.h"

namespace stepper {

class Held : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The value of `param` in `project`: segment 0 for the project-wide
    // values (the segment count among them), else segment 1 to 15. Nothing
    // while it is not known, or for a field the controller does not hold.
    std::optional<std::int64_t> value(int project, int segment, Param param) const;
    // The whole project, once every value it holds is known: the header and
    // as many segments as its count.
    std::optional<Project> project(int number) const;
    // The project as a read-back block, what is not known as zero: the old
    // form shows a value it has not seen as 0.
    ParameterBlock block(int project) const;
    // The project the controller is being set up for, once a SetProject of
    // it was acknowledged.
    std::optional<int> current() const { return current_; }

    // Takes what the end of one command tells.
    void take(const CommandEnd& end);
    // Another controller may be on the line: nothing is known any more.
    void forget();

signals:
    // Something known of `project` changed, or became unknown.
    void changed(int project);

private:
    // What is known of one project: the block, and for each field of it
    // (the header's, then each segment's in turn) whether it is known.
    struct Known {
        ParameterBlock block{};
        std::vector<bool> fields;
    };
    // The project's entry; none for a number that is no project.
    Known* slot(int project);
    const Known* slot(int project) const;
    // What `frame` sets in the current project: taken as known, or made unknown.
    void setBy(const CommandFrame& frame, bool known);
    // As a clear leaves the project: every value zero, and known.
    void cleared(int project);

    std::map<int, Known> projects_;  // by project number; an entry once something was known
    std::optional<int> current_;
};

}  // namespace stepper
