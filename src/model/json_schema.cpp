#include "json_schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "model/commands.h"
#include "model/limits.h"
#include "model/project.h"
#include "model/project_file.h"

namespace stepper {

namespace {

const char* const kDialect = "https://json-schema.org/draft/2020-12/schema";

using namespace file_keys;

// A JSON value whose objects keep their members in the order they were set,
// so that a schema reads in the order its file is written.
class Json {
public:
    Json() = default;
    Json(const char* text) : Json(QString::fromUtf8(text)) {}
    Json(const QString& text) : scalar_(quoted(text)) {}
    Json(int n) : scalar_(QByteArray::number(n)) {}
    Json(std::int64_t n) : scalar_(QByteArray::number(static_cast<qint64>(n))) {}
    Json(double x) : scalar_(QByteArray::number(x, 'g', QLocale::FloatingPointShortest)) {}
    Json(bool b) : scalar_(b ? "true" : "false") {}

    static Json object() {
        Json j;
        j.kind_ = Kind::Object;
        return j;
    }
    static Json array(const QList<Json>& items = {}) {
        Json j;
        j.kind_ = Kind::Array;
        j.items_ = items;
        return j;
    }
    static Json strings(const QStringList& texts) {
        Json j = array();
        for (const QString& t : texts) j.items_ << Json(t);
        return j;
    }

    // Sets an object's member, keeping its place when it is already there.
    Json& set(const QString& key, const Json& value) {
        for (auto& member : members_)
            if (member.first == key) {
                member.second = value;
                return *this;
            }
        members_.push_back({key, value});
        return *this;
    }
    Json& set(const char* key, const Json& value) { return set(QString::fromUtf8(key), value); }
    // Sets every member of another object.
    Json& merge(const Json& other) {
        for (const auto& [key, value] : other.members_) set(key, value);
        return *this;
    }

    // Indented by two spaces a level; arrays of plain values stay on one line.
    QByteArray text(int indent = 0) const {
        const QByteArray inner(indent + 2, ' ');
        const QByteArray outer(indent, ' ');
        QByteArrayList pieces;
        switch (kind_) {
        case Kind::Scalar: return scalar_;
        case Kind::Object:
            if (members_.isEmpty()) return "{}";
            for (const auto& [key, value] : members_) pieces << inner + quoted(key) + ": " + value.text(indent + 2);
            return "{\n" + pieces.join(",\n") + "\n" + outer + "}";
        case Kind::Array: {
            const bool flat =
                std::all_of(items_.begin(), items_.end(), [](const Json& j) { return j.kind_ == Kind::Scalar; });
            for (const Json& item : items_) pieces << (flat ? QByteArray() : inner) + item.text(indent + 2);
            if (flat) return "[" + pieces.join(", ") + "]";
            return "[\n" + pieces.join(",\n") + "\n" + outer + "]";
        }
        }
        return {};
    }

private:
    enum class Kind { Scalar, Object, Array };

    // A string as a JSON string literal, escaped the way Qt's writer does.
    static QByteArray quoted(const QString& s) {
        const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);  // ["..."]
        return a.mid(1, a.size() - 2);
    }

    Kind kind_ = Kind::Scalar;
    QByteArray scalar_;
    QList<std::pair<QString, Json>> members_;
    QList<Json> items_;
};

// Which values a file may hold. A project file holds what the window
// accepts; a backup holds whatever a controller held, so each value may be
// anything its field carries on the wire.
enum class Range { Window, Wire };

QString keyOf(Param p) { return QString::fromLatin1(limitOf(p).key); }

// A wire value in the units a file writes (the step angle in degrees).
Json bound(const Limit& l, std::int64_t wire) {
    if (!shownInFractions(l.param)) return Json(wire);
    return Json(shownValue(l.param, wire));
}

// The lowest and highest value of a parameter in a file.
Json boundsOnly(Param p, Range range) {
    const Limit& l = limitOf(p);
    Json s = Json::object();
    s.set("minimum", bound(l, range == Range::Wire ? 0 : l.lo));
    s.set("maximum", bound(l, range == Range::Wire ? wireMax(p) : l.hi));
    return s;
}

// What a file may write for a parameter: a whole number in the units the
// window shows, or a multiple of one wire unit (0.01 degree) where the
// window shows fractions. The bounds are left out where a file takes any
// such number. JSON Schema cannot say "a multiple of 0.01" of a decimal
// (multipleOf is computed in binary fractions and refuses 0.07), so that
// rule is only described.
Json valueSchema(Param p, std::optional<Range> range) {
    const Limit& l = limitOf(p);
    QString description = QString::fromUtf8(l.field);
    if (shownInFractions(p))
        description += QStringLiteral("; a multiple of %1, which the tool checks").arg(shownText(p, 1));
    description += QStringLiteral(" (%1 byte%2 on the wire)").arg(l.bytes).arg(l.bytes == 1 ? "" : "s");
    Json s = Json::object();
    s.set("description", description);
    s.set("type", shownInFractions(p) ? "number" : "integer");
    if (range) s.merge(boundsOnly(p, *range));
    return s;
}

Json directionSchema(Range range) {
    const QString words =
        QStringLiteral("\"%1\" or \"%2\"").arg(QLatin1String(kForwardWord), QLatin1String(kReverseWord));
    const Json wordList = Json::strings({QLatin1String(kForwardWord), QLatin1String(kReverseWord)});
    Json s = Json::object();
    if (range == Range::Window) {
        s.set("description", QString::fromUtf8(limitOf(Param::Direction).field) + QStringLiteral(": ") + words);
        s.set("enum", wordList);
        return s;
    }
    s.set("description", QString::fromUtf8(limitOf(Param::Direction).field) + QStringLiteral(": ") + words +
                             QStringLiteral(", or the byte a controller held as its number"));
    Json asWord = Json::object();
    asWord.set("enum", wordList);
    s.set("anyOf", Json::array({asWord, valueSchema(Param::Direction, Range::Wire)}));
    return s;
}

bool inLoop(Param p) {
    const std::vector<Param>& loop = commandParams(Command::SetSegmentLoop);
    return std::find(loop.begin(), loop.end(), p) != loop.end();
}

std::vector<Param> loopParams() {
    std::vector<Param> loop;
    for (Param p : headerParams())
        if (inLoop(p)) loop.push_back(p);
    return loop;
}

// The members of an object schema, and which are required, as they are added.
struct Members {
    Json properties = Json::object();
    QStringList required;

    void add(const QString& key, const Json& schema, bool needed = true) {
        properties.set(key, schema);
        if (needed) required << key;
    }
    // An object with only these members.
    Json closed() const {
        Json o = Json::object();
        o.set("type", "object");
        o.set("properties", properties);
        o.set("required", Json::strings(required));
        o.set("additionalProperties", false);
        return o;
    }
};

// An object of the parameters `params`, every one required.
Json paramsObject(const std::vector<Param>& params, const std::function<Json(Param)>& schemaOf,
                  const QString& description) {
    Members m;
    for (Param p : params) m.add(keyOf(p), schemaOf(p));
    Json o = Json::object();
    o.set("description", description);
    return o.merge(m.closed());
}

Json segmentSchema(Range range) {
    return paramsObject(
        segmentParams(),
        [range](Param p) { return p == Param::Direction ? directionSchema(range) : valueSchema(p, range); },
        QStringLiteral("One segment of the project."));
}

Json constant(const Json& value) {
    Json s = Json::object();
    s.set("const", value);
    return s;
}

Json textSchema(const QString& description) {
    Json t = Json::object();
    t.set("description", description);
    t.set("type", "string");
    return t;
}

Json reference(const char* to) {
    Json r = Json::object();
    r.set("$ref", to);
    return r;
}

// The members of a project object: "project", the header (the segment
// loop's values in an object of their own), "segments" and the optional
// texts. `header` is the range of the header's values, none for any whole
// number. A backup's project also holds "segment_count", for a controller
// that held more segments than the 15 listed.
void addProject(Members& m, Range range, std::optional<Range> header) {
    m.add(keyOf(Param::ProjectNumber), valueSchema(Param::ProjectNumber, Range::Window));
    for (Param p : headerParams()) {
        if (!inLoop(p)) {
            m.add(keyOf(p), valueSchema(p, header));
        } else if (!m.required.contains(QLatin1String(kSegmentLoopKey))) {
            m.add(QLatin1String(kSegmentLoopKey),
                  paramsObject(
                      loopParams(), [header](Param q) { return valueSchema(q, header); },
                      QStringLiteral("Which segments run in a loop, and how many times.")));
        }
    }
    const Limit& count = limitOf(Param::SegmentCount);
    if (range == Range::Wire) {
        Json held = Json::object();
        held.set("description", QStringLiteral("%1: the count a controller held, written only where it is above "
                                               "the %2 segments listed")
                                    .arg(QString::fromUtf8(count.field))
                                    .arg(count.hi));
        held.set("type", "integer");
        held.set("minimum", count.hi + 1);
        held.set("maximum", wireMax(count.param));
        m.add(QLatin1String(count.key), held, false);
    }
    Json segments = Json::object();
    segments.set("description", QStringLiteral("The project's segments; none for a cleared project."));
    segments.set("type", "array");
    segments.set("maxItems", count.hi);
    segments.set("items", reference("#/$defs/segment"));
    m.add(QLatin1String(kSegmentsKey), segments);

    m.add(QLatin1String(kCommentKey), textSchema(QStringLiteral("A note kept with the project.")), false);
    m.add(QLatin1String(kSavedByKey), textSchema(QStringLiteral("The program that wrote the file.")), false);
    Json savedAt = textSchema(QStringLiteral("When the file was written: an ISO 8601 time, which the tool checks."));
    savedAt.set("format", "date-time");
    m.add(QLatin1String(kSavedAtKey), savedAt, false);
}

Json document(const char* format, const QString& description) {
    Json s = Json::object();
    s.set("$schema", kDialect);
    s.set("title", QStringLiteral("%1, version %2").arg(QLatin1String(format)).arg(kFileVersion));
    s.set("description", description);
    return s;
}

void addHead(Members& m, const char* format) {
    m.add(QLatin1String(kFormatKey), constant(format));
    m.add(QLatin1String(kVersionKey), constant(kFileVersion));
}

// A project with segments is one to be written: then its header lies within
// the window's limits.
void addHeaderCondition(Json& schema) {
    Json atLeastOne = Json::object();
    atLeastOne.set("minItems", 1);
    Json segments = Json::object();
    segments.set(kSegmentsKey, atLeastOne);
    Json hasSegments = Json::object();
    hasSegments.set("properties", segments);
    hasSegments.set("required", Json::strings({QLatin1String(kSegmentsKey)}));

    Json header = Json::object();
    Json loop = Json::object();
    for (Param p : headerParams()) (inLoop(p) ? loop : header).set(keyOf(p), boundsOnly(p, Range::Window));
    Json loopObject = Json::object();
    loopObject.set("properties", loop);
    header.set(kSegmentLoopKey, loopObject);
    Json within = Json::object();
    within.set("properties", header);

    schema.set("if", hasSegments);
    schema.set("then", within);
}

}  // namespace

QByteArray projectSchemaJson() {
    Json schema = document(kProjectFormat,
                           QStringLiteral("One project of a stepper-motor controller, as the stepper setup tool "
                                          "writes and reads it: values in the units the window shows, within the "
                                          "limits it accepts. A cleared project (no segments) may hold any whole "
                                          "numbers in its header."));
    Members m;
    addHead(m, kProjectFormat);
    addProject(m, Range::Window, std::nullopt);
    schema.merge(m.closed());
    addHeaderCondition(schema);
    Json defs = Json::object();
    defs.set("segment", segmentSchema(Range::Window));
    schema.set("$defs", defs);
    return schema.text() + "\n";
}

QByteArray backupSchemaJson() {
    Json schema = document(kBackupFormat,
                           QStringLiteral("Every project of a stepper-motor controller, as the stepper setup tool "
                                          "backs them up and restores them: each value as the controller held it, "
                                          "anything its field carries on the wire; project numbers distinct, "
                                          "which the tool checks."));
    const Limit& number = limitOf(Param::ProjectNumber);
    Members m;
    addHead(m, kBackupFormat);
    Json projects = Json::object();
    projects.set("description", QStringLiteral("The projects, each at most once."));
    projects.set("type", "array");
    projects.set("maxItems", number.hi - number.lo + 1);
    projects.set("items", reference("#/$defs/project"));
    m.add(QLatin1String(kProjectsKey), projects);
    Json partial = Json::object();
    partial.set("description", QStringLiteral("True for a backup that was interrupted: it holds only the projects "
                                              "read before, and a restore writes those only. Left out: a whole backup."));
    partial.set("type", "boolean");
    m.add(QLatin1String(kPartialKey), partial, false);
    schema.merge(m.closed());

    Members pm;
    addProject(pm, Range::Wire, Range::Wire);
    Json project = Json::object();
    project.set("description", QStringLiteral("One project: the keys of a project file but for \"%1\" and \"%2\".")
                                   .arg(QLatin1String(kFormatKey), QLatin1String(kVersionKey)));
    project.merge(pm.closed());
    // A count above 15 comes with the 15 records that exist.
    const Limit& count = limitOf(Param::SegmentCount);
    Json all = Json::object();
    all.set("minItems", count.hi);
    Json listsAll = Json::object();
    listsAll.set(kSegmentsKey, all);
    Json dependent = Json::object();
    dependent.set("properties", listsAll);
    Json dependentSchemas = Json::object();
    dependentSchemas.set(count.key, dependent);
    project.set("dependentSchemas", dependentSchemas);

    Json defs = Json::object();
    defs.set("project", project);
    defs.set("segment", segmentSchema(Range::Wire));
    schema.set("$defs", defs);
    return schema.text() + "\n";
}

}  // namespace stepper
