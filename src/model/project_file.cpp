/*
 * Turns projects into JSON text and back, and carries that text to and from disk. The writing half
 * joins byte arrays by hand, which fixes the order and layout of the members; a QJsonObject would
 * sort its keys. The reading half runs one Reader per file: parse() gives the root object, head()
 * settles format and version, project() fills a Project, and the first refusal stays in
 * Reader::error, which decides what the caller gets. Both halves walk headerParams() and
 * segmentParams() and take their keys from the limits table, so a parameter added there is at once
 * written and demanded. The disk functions handle plain bytes and know nothing of JSON.
 */
#include "project_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "model/limits.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#endif

namespace stepper {

namespace {

using namespace file_keys;

// The header values written inside "segment_loop"; the others sit in the
// project object itself.
// A number in a file far beyond every limit, refused by its range at once.
constexpr double kFarBeyond = 1e13;

// Also the order inside the "segment_loop" object. An entry has to be in headerParams() too: the
// reader fetches loop values while walking that list, so one listed only here would be allowed in
// the file and then not read.
const std::vector<Param> kLoopParams = {Param::FirstSegment, Param::LastSegment, Param::SegmentLoops};

bool inLoop(Param p) { return std::find(kLoopParams.begin(), kLoopParams.end(), p) != kLoopParams.end(); }

// The key comes from the limits table, so renaming it there changes the file format, for reading
// as well as writing.
QString keyOf(Param p) { return QString::fromLatin1(limitOf(p).key); }

// The keys of a project object, in the order they are written.
QStringList projectKeys() {
    // Serves as the list of allowed keys when reading. The held count's key is left out, since
    // backupFromJson() alone allows it, through the `extra` argument of Reader::project().
    QStringList keys{keyOf(Param::ProjectNumber)};
    for (Param p : headerParams()) {
        // Three parameters share the one loop key; the contains() test adds it at the first of
        // them and passes over the other two.
        if (!inLoop(p))
            keys << keyOf(p);
        else if (!keys.contains(QLatin1String(kSegmentLoopKey)))
            keys << QLatin1String(kSegmentLoopKey);
    }
    keys << QLatin1String(kSegmentsKey) << QLatin1String(kCommentKey) << QLatin1String(kSavedByKey)
         << QLatin1String(kSavedAtKey);
    return keys;
}

QStringList keysOf(const std::vector<Param>& params) {
    QStringList keys;
    for (Param p : params) keys << keyOf(p);
    return keys;
}

// ---- Writing ----

// A string as a JSON string literal, escaped the way Qt's writer does.
QByteArray quoted(const QString& s) {
    // QJsonDocument takes an array or an object at its root, so the string travels in an array of
    // one and the brackets are cut off: `["a"]` is 5 bytes, and mid(1, 3) leaves `"a"`.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);  // ["..."]
    return a.mid(1, a.size() - 2);
}

// `value` must already be JSON text; only the key is quoted and escaped here.
QByteArray member(const QString& key, const QByteArray& value) { return quoted(key) + ": " + value; }

// A wire value in the units shown: the step angle in degrees ("1.8").
QByteArray numberText(Param p, std::int64_t wire) {
    // This text goes into the file without quotes, so for such parameters shownText() has to give
    // a bare JSON number, with no unit or digit grouping.
    if (shownInFractions(p)) return shownText(p, wire).toUtf8();
    return QByteArray::number(static_cast<qint64>(wire));
}

// The direction as a word; in a backup, a byte other than 0 and 1 is kept
// as its number, so that a restore writes back exactly what was held.
QByteArray directionText(std::int64_t direction, bool asHeld) {
    // A held byte of 7 is written as 7 in a backup and read back as 7. Without `asHeld` it becomes
    // the reverse word, which reads back as 1.
    if (asHeld && direction != 0 && direction != 1) return QByteArray::number(static_cast<qint64>(direction));
    return quoted(QLatin1String(direction == 0 ? kForwardWord : kReverseWord));
}

// One segment makes one line, its members in segmentParams() order. The direction is picked out
// before numberText() because it is the one value written as a word.
QByteArray segmentText(const Segment& s, bool asHeld) {
    QByteArrayList members;
    for (Param p : segmentParams()) {
        const QByteArray value = p == Param::Direction ? directionText(s.direction, asHeld) : numberText(p, s.value(p));
        members << member(keyOf(p), value);
    }
    return "{" + members.join(", ") + "}";
}

// `indent` stands before the members and `outer` before the closing brace. The opening brace gets
// no indent, so a caller that nests the object puts it there itself.
QByteArray objectText(const QByteArrayList& members, const QByteArray& indent, const QByteArray& outer) {
    return "{\n" + indent + members.join(",\n" + indent) + "\n" + outer + "}";
}

// The members of a project object whose members are indented by `indent`.
// `asHeld`: a backup's project, written as the controller held it.
QByteArrayList projectMembers(const Project& p, const QByteArray& indent, bool asHeld) {
    QByteArrayList m{member(keyOf(Param::ProjectNumber), QByteArray::number(p.number))};
    bool loopWritten = false;
    for (Param q : headerParams()) {
        if (!inLoop(q)) {
            m << member(keyOf(q), numberText(q, p.headerValue(q)));
        } else if (!loopWritten) {
            // The whole loop object is written at the first loop parameter met, and the flag lets
            // the later ones pass. With the present headerParams() that puts it after the distance
            // per revolution and before the project loops.
            loopWritten = true;
            QByteArrayList loop;
            for (Param l : kLoopParams) loop << member(keyOf(l), numberText(l, p.headerValue(l)));
            m << member(QLatin1String(kSegmentLoopKey), "{" + loop.join(", ") + "}");
        }
    }
    // A project file leaves the held count out, because projectFromJson() does not allow its key
    // and would refuse the file.
    if (asHeld && p.heldCount)
        m << member(QLatin1String(kHeldCountKey), QByteArray::number(static_cast<qint64>(*p.heldCount)));
    if (p.segments.empty()) {
        m << member(QLatin1String(kSegmentsKey), "[]");
    } else {
        QByteArrayList rows;
        for (const Segment& s : p.segments) rows << indent + "  " + segmentText(s, asHeld);
        m << member(QLatin1String(kSegmentsKey), "[\n" + rows.join(",\n") + "\n" + indent + "]");
    }
    const std::pair<const char*, const QString*> texts[] = {
        {kCommentKey, &p.comment}, {kSavedByKey, &p.savedBy}, {kSavedAtKey, &p.savedAt}};
    // An empty text is left out instead of being written as an empty string. optionalText() leaves
    // the field empty when the key is missing, so the value survives a round trip.
    for (const auto& [key, text] : texts)
        if (!text->isEmpty()) m << member(QLatin1String(key), quoted(*text));
    return m;
}

QByteArrayList headMembers(const char* format) {
    return {member(QLatin1String(kFormatKey), quoted(QLatin1String(format))),
            member(QLatin1String(kVersionKey), QByteArray::number(kFileVersion))};
}

// ---- Reading ----

QString at(const QString& path, const QString& key) { return path.isEmpty() ? key : path + QLatin1Char('.') + key; }
// The index stays zero-based in paths; placeInWords() adds the 1 when the path is shown, so
// "segments[3]" appears as segment 4.
QString at(const QString& path, qsizetype index) {
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString typeName(QJsonValue::Type type) {
    switch (type) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QCoreApplication::translate("ProjectFile", "true/false");
    case QJsonValue::Double: return QCoreApplication::translate("ProjectFile", "数字");
    case QJsonValue::String: return QCoreApplication::translate("ProjectFile", "字符串");
    case QJsonValue::Array: return QCoreApplication::translate("ProjectFile", "数组 […]");
    case QJsonValue::Object: return QCoreApplication::translate("ProjectFile", "对象 {…}");
    default: return QCoreApplication::translate("ProjectFile", "空");
    }
}

// "第 3 行第 5 列（第 40 字节）" for a byte offset into the text.
QString position(const QByteArray& json, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, json.size());
    const QByteArray before = json.left(offset);
    // With no newline before the offset lastIndexOf() returns -1, and the line starts at 0.
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype line = before.count('\n') + 1;
    // The column counts decoded UTF-16 units, not bytes: a Chinese character of three bytes moves
    // it by one, while the byte offset in the message moves by three.
    const qsizetype column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
    return QCoreApplication::translate("ProjectFile", "第 %1 行第 %2 列（第 %3 字节）")
        .arg(line)
        .arg(column)
        .arg(offset);
}

// The text of the JSON string whose opening quote is at json[start], its
// escapes decoded as the parser decodes them: a \u escape is one UTF-16 unit,
// so a surrogate pair written as two escapes is the character it stands for.
// `end` is set to the closing quote. `json` is already known to be valid.
QString decodedString(const QByteArray& json, qsizetype start, qsizetype* end) {
    QString out;
    qsizetype i = start + 1;
    qsizetype plain = i;  // where the text not yet taken over begins
    // Text is taken over in whole runs that end at a backslash or a quote. Neither byte occurs
    // inside a multi-byte UTF-8 sequence, so no character is split between two conversions.
    const auto takePlain = [&] { out += QString::fromUtf8(json.constData() + plain, i - plain); };
    while (i < json.size() && json[i] != '"') {
        if (json[i] != '\\') {
            ++i;
            continue;
        }
        takePlain();
        const char escaped = i + 1 < json.size() ? json[i + 1] : '\0';
        qsizetype length = 2;
        switch (escaped) {
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
            const QByteArray hex = json.mid(i + 2, 4);
            out += QChar(static_cast<char16_t>(hex.toUShort(nullptr, 16)));
            length += hex.size();
            break;
        }
        default: out += QLatin1Char(escaped); break;  // \" \\ \/
        }
        i += length;
        // Has to move along with `i`; otherwise the next takePlain() would copy the raw bytes of
        // the escape after its decoded character.
        plain = i;
    }
    // Takes the run between the last escape and the closing quote, or the whole string when it has
    // no escapes.
    takePlain();
    *end = i;
    return out;
}

// `offset` is the byte position of the opening quote of the second occurrence, which parse() hands
// to position().
struct DuplicateKey {
    qsizetype offset;
    QString key;
};

// A key written twice in one object, which Qt's parser would quietly settle
// by keeping the last. `json` is already known to be valid JSON; keys are
// compared as the parser reads them, escapes decoded ("run_\u0064istance" is
// "run_distance").
std::optional<DuplicateKey> duplicateKey(const QByteArray& json) {
    // One entry for each object or array still open. `expectKey` counts only in objects: true
    // after the opening brace or a comma, false once the key is read, so that a string value is
    // not taken for a key.
    struct Level {
        bool object;
        bool expectKey;
        QSet<QString> keys;
    };
    // The innermost open object or array is at the back. Each object has its own key set, so the
    // same key in two segments is no duplicate.
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i;
            const QString text = decodedString(json, i, &end);
            if (!levels.empty() && levels.back().object && levels.back().expectKey) {
                if (levels.back().keys.contains(text)) return DuplicateKey{i, text};
                levels.back().keys.insert(text);
                levels.back().expectKey = false;
            }
            // Jumps to the closing quote, and the loop's ++i goes past it. Braces, brackets and
            // commas inside strings are thus not taken for structure.
            i = end;
        } else if (c == '{' || c == '[') {
            // Arrays get a level too, so that their commas do not reach the object around them. In
            // {"a": ["x", "y"], "b": 1} the comma after "x" would otherwise make "y" count as a
            // key.
            levels.push_back({c == '{', true, {}});
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectKey = true;
        }
    }
    return std::nullopt;
}

// Reads values out of the parsed file; the first refusal is kept and every
// read after it fails.
class Reader {
public:
    std::optional<FileError> error;
    // Bounds::Wire for a backup: every value as a controller may hold it.
    Bounds bounds = Bounds::Limits;

    bool inBounds(Param p, std::int64_t wire) const {
        return bounds == Bounds::Wire ? fitsWire(p, wire) : accepts(p, wire);
    }
    // Has to choose by the same `bounds` as inBounds(), so that the message names the range that
    // was applied.
    QString boundsMessage(Param p) const { return bounds == Bounds::Wire ? wireRangeMessage(p) : rangeMessage(p); }

    // Returns false whether or not the error was stored, so that a read can refuse with a single
    // `return fail(...)`. The message comes before the value here, but after it in FileError.
    bool fail(const QString& where, const QString& message, const QString& value = {}) {
        if (!error) error = FileError{where, value, message};
        return false;
    }

    std::optional<QJsonObject> parse(const QByteArray& json) {
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
        if (e.error != QJsonParseError::NoError) {
            fail(position(json, e.offset),
                 QCoreApplication::translate("ProjectFile", "不是有效的 JSON：%1").arg(e.errorString()));
            return std::nullopt;
        }
        // Comes after the parser has accepted the text, because duplicateKey() and decodedString()
        // count on valid JSON. It works on the raw bytes, since in the parsed document the earlier
        // of two equal keys is already gone.
        if (const auto dup = duplicateKey(json)) {
            fail(position(json, dup->offset),
                 QCoreApplication::translate("ProjectFile", "键 \"%1\" 在同一对象中出现了两次；每个键只能写一次")
                     .arg(dup->key));
            return std::nullopt;
        }
        if (!doc.isObject()) {
            fail(QCoreApplication::translate("ProjectFile", "文件"),
                 QCoreApplication::translate("ProjectFile", "文件应为一个 JSON 对象 {…}，实际为%1")
                     .arg(typeName(doc.isArray() ? QJsonValue::Array : QJsonValue::Null)));
            return std::nullopt;
        }
        return doc.object();
    }

    // "format" and "version": the kind of file and the version this tool reads.
    bool head(const QJsonObject& o, const char* expected) {
        QJsonValue v;
        if (!need(o, {}, QLatin1String(kFormatKey), v) || !type(v, QJsonValue::String, QLatin1String(kFormatKey)))
            return false;
        const QString format = v.toString();
        const QString wanted = QLatin1String(expected);
        // The other known format gets a message of its own that names the right way to read the
        // file. As `format` differs from `wanted` here, the first branch is met when a project was
        // expected and the second when a backup was.
        if (format != wanted) {
            if (format == QLatin1String(kBackupFormat))
                return fail(QLatin1String(kFormatKey),
                            QCoreApplication::translate("ProjectFile",
                                                        "这是整机备份文件（%1），不是单个工程文件（%2）；请按备份读取")
                                .arg(format, wanted));
            if (format == QLatin1String(kProjectFormat))
                return fail(QLatin1String(kFormatKey),
                            QCoreApplication::translate("ProjectFile",
                                                        "这是单个工程文件（%1），不是整机备份文件（%2）；请按工程读取")
                                .arg(format, wanted));
            return fail(
                QLatin1String(kFormatKey),
                QCoreApplication::translate("ProjectFile", "未知的文件格式 \"%1\"，应为 %2").arg(format, wanted));
        }
        // Looked at after the format, so that a version is compared only for the kind of file that
        // was asked for.
        if (!need(o, {}, QLatin1String(kVersionKey), v) || !type(v, QJsonValue::Double, QLatin1String(kVersionKey)))
            return false;
        // Compared as a double, so that a fractional version is refused instead of being cut down
        // to a whole number that would match.
        const double version = v.toDouble();
        if (version == kFileVersion) return true;
        const QString written = QString::number(version, 'g', QLocale::FloatingPointShortest);
        if (version > kFileVersion)
            return fail(
                QLatin1String(kVersionKey),
                QCoreApplication::translate("ProjectFile", "此文件是 %1 版本 %2，由更新的工具写成；本工具只读取版本 %3")
                    .arg(format, written)
                    .arg(kFileVersion));
        return fail(QLatin1String(kVersionKey),
                    QCoreApplication::translate("ProjectFile", "没有这个版本；本工具只读取版本 %1").arg(kFileVersion),
                    written);
    }

    // An unknown key is refused, not skipped: a misspelled optional key would otherwise lose its
    // value without a word. QJsonObject iterates in key order, so of several unknown keys the
    // first in that order is reported, not the first in the file.
    bool onlyKeys(const QJsonObject& o, const QString& path, const QStringList& allowed) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.contains(it.key()))
                return fail(at(path, it.key()),
                            QCoreApplication::translate("ProjectFile", "未知的键；此处可写的键为：%1")
                                .arg(allowed.join(QLatin1String(", "))));
        return true;
    }

    // `out` is set only when the key is there. A key written with null counts as present and is
    // left for type() to refuse.
    bool need(const QJsonObject& o, const QString& path, const QString& key, QJsonValue& out) {
        const auto it = o.constFind(key);
        if (it == o.constEnd()) return fail(at(path, key), QCoreApplication::translate("ProjectFile", "缺少此项"));
        out = *it;
        return true;
    }

    // Nothing is converted: the string "5" is not accepted where a number is wanted.
    bool type(const QJsonValue& v, QJsonValue::Type wanted, const QString& where) {
        if (v.type() == wanted) return true;
        return fail(
            where,
            QCoreApplication::translate("ProjectFile", "应为%1，实际为%2").arg(typeName(wanted), typeName(v.type())));
    }

    // A number in the units shown, checked through the limits table; its wire value.
    // `limits` false: the value's range is checked later, by the caller.
    bool number(const QJsonObject& o, const QString& path, Param p, std::int64_t& out, bool limits = true) {
        // The checks run in a fixed order: present, a number, not far beyond the limits, whole in
        // wire units, within bounds. `out` is written only after the last one, so a refused value
        // does not reach the caller.
        const QString where = at(path, keyOf(p));
        QJsonValue v;
        if (!need(o, path, keyOf(p), v) || !type(v, QJsonValue::Double, where)) return false;
        const double shown = v.toDouble();
        // The shortest text that reads back as the same double, so that a message shows 1.8 and
        // not a long tail of digits.
        const QString written = QString::number(shown, 'g', QLocale::FloatingPointShortest);
        // Far beyond every limit; kept away from llround.
        if (!std::isfinite(shown) || std::abs(shown) > kFarBeyond) return fail(where, rangeMessage(p), written);
        // The step angle goes out in hundredths of a degree: 1.8 is 180 and passes, while 1.805
        // would be 180.5 and is refused. In the message shownText(p, 1) is the value of one wire
        // unit, the step that has to divide it.
        if (!wholeOnTheWire(p, shown)) {
            const QString message = shownInFractions(p)
                                        ? QCoreApplication::translate("ProjectFile", "%1应为 %2 的整数倍")
                                              .arg(fieldName(p), shownText(p, 1))
                                        : QCoreApplication::translate("ProjectFile", "%1应为整数").arg(fieldName(p));
            return fail(where, message, written);
        }
        const std::int64_t whole = wireOf(p, shown);
        // The project number keeps its limits even under Bounds::Wire, because it says which
        // project is meant and is not a value held in one. problems() treats it the same way.
        if (limits && !(p == Param::ProjectNumber ? accepts(p, whole) : inBounds(p, whole)))
            return fail(where, p == Param::ProjectNumber ? rangeMessage(p) : boundsMessage(p), written);
        out = whole;
        return true;
    }

    // Takes the two words, as 0 and 1. Under Bounds::Wire a number is accepted as well, including
    // 0 and 1 written as digits, and must pass number(); in a project file a number is refused as
    // the wrong type.
    bool direction(const QJsonObject& o, const QString& path, std::int64_t& out) {
        const QString where = at(path, keyOf(Param::Direction));
        QJsonValue v;
        if (!need(o, path, keyOf(Param::Direction), v)) return false;
        // A backup keeps a byte other than 0 and 1 as its number.
        if (bounds == Bounds::Wire && v.type() == QJsonValue::Double) return number(o, path, Param::Direction, out);
        if (!type(v, QJsonValue::String, where)) return false;
        const QString word = v.toString();
        if (word == QLatin1String(kForwardWord)) {
            out = 0;
        } else if (word == QLatin1String(kReverseWord)) {
            out = 1;
        } else {
            // The word is shown with its quotes, so that stray spaces can be seen. An empty word
            // shows as a pair of quotes, where a bare empty value would be dropped by
            // FileError::text().
            return fail(where,
                        QCoreApplication::translate("ProjectFile", "应为 \"%1\"（正向）或 \"%2\"（反向）")
                            .arg(QLatin1String(kForwardWord), QLatin1String(kReverseWord)),
                        QString::fromUtf8(quoted(word)));
        }
        return true;
    }

    // A missing key is no error and leaves `out` as it was; a key with any other type than a
    // string, null included, is refused.
    bool optionalText(const QJsonObject& o, const QString& path, const char* key, QString& out) {
        const auto it = o.constFind(QLatin1String(key));
        if (it == o.constEnd()) return true;
        if (!type(*it, QJsonValue::String, at(path, QLatin1String(key)))) return false;
        out = it->toString();
        return true;
    }

    // Every parameter has to be written out, as no default is filled in for a missing one. On
    // failure `s` may be partly filled, and the caller drops it.
    bool segment(const QJsonValue& v, const QString& where, Segment& s) {
        if (!type(v, QJsonValue::Object, where)) return false;
        const QJsonObject o = v.toObject();
        if (!onlyKeys(o, where, keysOf(segmentParams()))) return false;
        for (Param p : segmentParams()) {
            std::int64_t value = 0;
            if (!(p == Param::Direction ? direction(o, where, value) : number(o, where, p, value))) return false;
            s.setValue(p, value);
        }
        return true;
    }

    // A project object at `path`, which may also hold the keys `extra`.
    bool project(const QJsonObject& o, const QString& path, const QStringList& extra, Project& p) {
        // The keys are checked before any value is read, so a misspelled key is reported as
        // unknown and not as a missing item.
        if (!onlyKeys(o, path, extra + projectKeys())) return false;
        std::int64_t value = 0;
        if (!number(o, path, Param::ProjectNumber, value)) return false;
        // The cast loses nothing, since number() has already held the value to the project
        // number's limits, 1 to 15.
        p.number = static_cast<int>(value);

        const QString loopPath = at(path, QLatin1String(kSegmentLoopKey));
        std::optional<QJsonObject> loop;
        // A cleared project (no segments) holds whatever its header was
        // cleared to; its header is checked only once segments show it is
        // a project to be written.
        struct HeaderValue {
            Param param;
            QString where;
        };
        // Keeps the path beside each parameter, so that a refusal made after the segments are read
        // can still point to the exact key.
        std::vector<HeaderValue> header;
        for (Param q : headerParams()) {
            if (inLoop(q)) {
                // The loop object is fetched and its keys checked at the first loop parameter; the
                // later ones reuse it.
                if (!loop) {
                    QJsonValue v;
                    if (!need(o, path, QLatin1String(kSegmentLoopKey), v) || !type(v, QJsonValue::Object, loopPath))
                        return false;
                    loop = v.toObject();
                    if (!onlyKeys(*loop, loopPath, keysOf(kLoopParams))) return false;
                }
                // Passing false puts off the range check alone. Even a cleared project must have
                // each header key, holding a number that is whole in wire units.
                if (!number(*loop, loopPath, q, value, false)) return false;
                header.push_back({q, at(loopPath, keyOf(q))});
            } else {
                if (!number(o, path, q, value, false)) return false;
                header.push_back({q, at(path, keyOf(q))});
            }
            p.setHeaderValue(q, value);
        }

        const QString segmentsPath = at(path, QLatin1String(kSegmentsKey));
        QJsonValue v;
        if (!need(o, path, QLatin1String(kSegmentsKey), v) || !type(v, QJsonValue::Array, segmentsPath)) return false;
        const QJsonArray segments = v.toArray();
        // The length of the array is the segment count; the file states no other, save for the
        // held count of a backup.
        const std::int64_t most = limitOf(Param::SegmentCount).hi;
        if (segments.size() > most)
            return fail(segmentsPath, QCoreApplication::translate("ProjectFile", "一个工程最多 %1 段，文件中有 %2 段")
                                          .arg(most)
                                          .arg(segments.size()));
        for (qsizetype i = 0; i < segments.size(); ++i) {
            Segment s;
            if (!segment(segments[i], at(segmentsPath, i), s)) return false;
            p.segments.push_back(s);
        }
        // Reached in backups only, as onlyKeys() above has refused the key in a project file.
        const auto held = o.constFind(QLatin1String(kHeldCountKey));
        if (held != o.constEnd()) {
            const QString where = at(path, QLatin1String(kHeldCountKey));
            if (!type(*held, QJsonValue::Double, where)) return false;
            const double count = held->toDouble();
            const QString written = QString::number(count, 'g', QLocale::FloatingPointShortest);
            // A controller that reports 20 segments is kept as a held count of 20 with 15 segments
            // listed. A count of 15, one of 20.5, or 20 with 14 segments listed is refused. The
            // range is tested before the cast below, which therefore gets a whole number that
            // fits.
            if (count != std::floor(count) || count <= most || count > wireMax(Param::SegmentCount) ||
                segments.size() != most)
                return fail(where,
                            QCoreApplication::translate("ProjectFile", "只用于多于 %1 段的工程：应为 %2-%3 的整数，且 segments 中列出 %1 段")
                                .arg(most)
                                .arg(most + 1)
                                .arg(wireMax(Param::SegmentCount)),
                            written);
            p.heldCount = static_cast<std::int64_t>(count);
        }
        // Header values count once there are segments; in a backup, always.
        if (!segments.isEmpty() || bounds == Bounds::Wire)
            for (const HeaderValue& h : header)
                if (!inBounds(h.param, p.headerValue(h.param)))
                    return fail(h.where, boundsMessage(h.param), shownText(h.param, p.headerValue(h.param)));

        if (!optionalText(o, path, kCommentKey, p.comment) || !optionalText(o, path, kSavedByKey, p.savedBy) ||
            !optionalText(o, path, kSavedAtKey, p.savedAt))
            return false;
        // The stamp is only tested for being a date and time. It is kept as the text that was
        // written, so saving the project again does not alter its form.
        if (!p.savedAt.isEmpty() && !QDateTime::fromString(p.savedAt, Qt::ISODateWithMs).isValid())
            return fail(at(path, QLatin1String(kSavedAtKey)),
                        QCoreApplication::translate("ProjectFile", "应为 ISO 8601 时间，如 2024-05-01T09:30:00+08:00"),
                        QString::fromUtf8(quoted(p.savedAt)));
        return true;
    }
};

}  // namespace

namespace {

// The parameter a file's key names, if any.
std::optional<Param> paramOfKey(const QString& key) {
    // Walks the enumeration by number, which needs Param to run from 0 to kParamCount - 1 without
    // gaps.
    for (std::size_t i = 0; i < kParamCount; ++i) {
        const auto p = static_cast<Param>(i);
        if (key == QLatin1String(limitOf(p).key)) return p;
    }
    return std::nullopt;
}

// A path in the file in the technician's words: "segments[3].speed_rpm" is
// "第 4 段 电机运行速度（RPM）(speed_rpm)", "segment_loop.first" is
// "起始段(segment_loop.first)". Anything else (a line and column, a file's
// path) is left as it is.
QString placeInWords(const QString& where) {
    static const QRegularExpression component(QStringLiteral("^([a-z_]+)(?:\\[(\\d+)\\])?$"));
    QStringList words;
    QStringList tail;  // the keys after the last counted item
    // One part that does not fit the pattern gives the whole text back unchanged.
    // "projects[1].segments[3].speed_rpm" becomes the 2nd project of the backup, the 4th segment,
    // then the field's name with its key in brackets.
    for (const QString& part : where.split(QLatin1Char('.'))) {
        const QRegularExpressionMatch m = component.match(part);
        if (!m.hasMatch()) return where;
        if (m.capturedLength(2) == 0) {
            tail << part;
            continue;
        }
        // Counted items are understood only ahead of plain keys, which is how the reader builds
        // its paths; another order is shown as it stands.
        if (!tail.isEmpty()) return where;
        const int n = m.captured(2).toInt() + 1;
        if (m.captured(1) == QLatin1String(kSegmentsKey))
            words << QCoreApplication::translate("ProjectFile", "第 %1 段").arg(n);
        else if (m.captured(1) == QLatin1String(kProjectsKey))
            words << QCoreApplication::translate("ProjectFile", "备份中第 %1 个工程").arg(n);
        else
            return where;
    }
    if (!tail.isEmpty()) {
        const QString keys = tail.join(QLatin1Char('.'));
        // Only the last key names a parameter, while the brackets show the whole tail, so
        // "segment_loop.first" keeps its outer key. A key that names no parameter is shown by
        // itself.
        const auto p = paramOfKey(tail.last());
        words << (p ? fieldName(*p) + QLatin1Char('(') + keys + QLatin1Char(')') : keys);
    }
    return words.join(QLatin1Char(' '));
}

}  // namespace

QString FileError::text() const {
    const QString place = placeInWords(where);
    // An empty `where` is one empty part that fails the pattern, so it comes back empty and the
    // message stands alone.
    if (place.isEmpty()) return message;
    // The arguments go into one arg() call, which replaces all places in a single pass: a file
    // name or value that contains "%2" is not filled in by mistake.
    if (value.isEmpty()) return QCoreApplication::translate("ProjectFile", "%1：%2").arg(place, message);
    return QCoreApplication::translate("ProjectFile", "%1 = %2：%3").arg(place, value, message);
}

QByteArray projectToJson(const Project& project) {
    // Both calls need the same indent: projectMembers() builds the nested segment rows from it,
    // and objectText() sets the members with it. Passing false for `asHeld` leaves out what only a
    // backup keeps.
    return objectText(headMembers(kProjectFormat) + projectMembers(project, "  ", false), "  ", "") + "\n";
}

QByteArray backupToJson(const std::vector<Project>& projects, bool partial) {
    QByteArrayList objects;
    // The root's members stand at 2 spaces, each project's braces at 4, its members at 6 and its
    // segment rows at 8. `asHeld` is true, so odd direction bytes and held counts are kept.
    for (const Project& p : projects) objects << "    " + objectText(projectMembers(p, "      ", true), "      ", "    ");
    const QByteArray list = objects.isEmpty() ? QByteArray("[]") : "[\n" + objects.join(",\n") + "\n  ]";
    QByteArrayList members = headMembers(kBackupFormat);
    // Written only when true; backupFromJson() reads a missing key as false.
    if (partial) members << member(QLatin1String(kPartialKey), "true");
    members << member(QLatin1String(kProjectsKey), list);
    return objectText(members, "  ", "") + "\n";
}

std::variant<Project, FileError> projectFromJson(const QByteArray& json) {
    Reader r;
    Project p;
    const std::optional<QJsonObject> o = r.parse(json);
    // The result of project() is not looked at, because each refusal in the Reader goes through
    // fail() and so shows in `error`. `p` may be half filled by then and is returned only when
    // there is none.
    if (o && r.head(*o, kProjectFormat)) r.project(*o, {}, {QLatin1String(kFormatKey), QLatin1String(kVersionKey)}, p);
    if (r.error) return *r.error;
    return p;
}

std::variant<std::vector<Project>, FileError> backupFromJson(const QByteArray& json) { return backupFromJson(json, nullptr); }

std::variant<std::vector<Project>, FileError> backupFromJson(const QByteArray& json, bool* partial) {
    Reader r;
    // Has to be set before the first value is read, as each range check asks for it. A backup
    // holds what a controller held, which may lie outside the limits for a new project.
    r.bounds = Bounds::Wire;
    std::vector<Project> projects;
    const std::optional<QJsonObject> o = r.parse(json);
    QJsonValue v;
    const QString listPath = QLatin1String(kProjectsKey);
    // Each test relies on the ones before it, and the && chain stops at the first refusal. The
    // partial key may be missing, but if present it must be true or false.
    if (o && r.head(*o, kBackupFormat) &&
        r.onlyKeys(*o, {}, {QLatin1String(kFormatKey), QLatin1String(kVersionKey), QLatin1String(kPartialKey), listPath}) &&
        (!o->contains(QLatin1String(kPartialKey)) ||
         r.type(o->value(QLatin1String(kPartialKey)), QJsonValue::Bool, QLatin1String(kPartialKey))) &&
        r.need(*o, {}, listPath, v) && r.type(v, QJsonValue::Array, listPath)) {
        // Set before the projects are read, so it can be filled in even when the result is an
        // error; it stays untouched when one of the tests above fails.
        if (partial) *partial = o->value(QLatin1String(kPartialKey)).toBool(false);
        const QJsonArray list = v.toArray();
        for (qsizetype i = 0; i < list.size() && !r.error; ++i) {
            const QString where = at(listPath, i);
            Project p;
            if (!r.type(list[i], QJsonValue::Object, where) ||
                !r.project(list[i].toObject(), where, {QLatin1String(kHeldCountKey)}, p))
                break;
            // A number may occur once, as two projects with the same number would claim the same
            // place in the controller. If projects[0] and projects[2] are both number 3, the error
            // points to the third and names projects[0]. The refusal ends the outer loop through
            // its `!r.error` test.
            for (std::size_t j = 0; j < projects.size(); ++j)
                if (projects[j].number == p.number)
                    r.fail(at(where, keyOf(Param::ProjectNumber)),
                           QCoreApplication::translate(
                               "ProjectFile", "工程号 %1 已在 projects[%2] 中出现；备份中每个工程号只能出现一次")
                               .arg(p.number)
                               .arg(j));
            projects.push_back(p);
        }
    }
    if (r.error) return *r.error;
    return projects;
}

namespace {

// When `refusal` is set `file` is empty and must not be written to.
struct Destination {
    QString file;  // the regular file to replace or make
    std::optional<FileError> refusal;
};

// Where writing `path` would put the file, or why nothing may be written
// there. Only a regular file is ever replaced: a device, a FIFO, a socket or
// a folder would be swapped for a regular file by the rename at the end, so
// they are refused. A symbolic link is followed to the regular file it leads
// to, which is replaced in its own folder and the link kept; a link that
// leads nowhere is refused rather than followed to make a file.
Destination destinationOf(const QString& path) {
    // Refusals name the path as the caller gave it, even when a link has led elsewhere.
    const auto refuse = [&path](const QString& message) { return Destination{{}, FileError{path, {}, message}}; };
    QString file = path;
    const QFileInfo asGiven(path);
    if (asGiven.isSymLink()) {
        // Follows a whole chain of links and gives an empty string when its end does not exist,
        // which is how a link that leads nowhere is recognised.
        file = asGiven.canonicalFilePath();
        if (file.isEmpty())
            return refuse(QCoreApplication::translate("ProjectFile", "是指向 %1 的符号链接，而那里没有文件；请写出文件本身的路径")
                              .arg(asGiven.symLinkTarget()));
    }
#ifdef Q_OS_UNIX
    struct stat status {};
    // ENOENT is the one failure let through: the file is new, and its folder is checked further
    // down. Other failures, such as a folder on the way that may not be entered, are refused.
    if (::stat(QFile::encodeName(file).constData(), &status) == 0) {
        QString kind;
        if (S_ISDIR(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "文件夹");
        else if (S_ISCHR(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "字符设备");
        else if (S_ISBLK(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "块设备");
        else if (S_ISFIFO(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "命名管道（FIFO）");
        else if (S_ISSOCK(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "套接字");
        else if (!S_ISREG(status.st_mode)) kind = QCoreApplication::translate("ProjectFile", "特殊文件");
        if (!kind.isEmpty())
            return refuse(QCoreApplication::translate("ProjectFile", "这是%1，不是普通文件；只有普通文件会被写入，它未被改动")
                              .arg(kind));
    } else if (errno != ENOENT) {
        return refuse(QCoreApplication::translate("ProjectFile", "无法写入：%1").arg(qt_error_string(errno)));
    }
#else
    // Qt tells only whether this is a regular file, so a folder gets the same general word as a
    // device here.
    if (QFileInfo::exists(file) && !QFileInfo(file).isFile())
        return refuse(QCoreApplication::translate("ProjectFile", "这是%1，不是普通文件；只有普通文件会被写入，它未被改动")
                          .arg(QCoreApplication::translate("ProjectFile", "特殊文件")));
#endif
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return refuse(QCoreApplication::translate("ProjectFile", "文件夹 %1 不存在").arg(folder.filePath()));
    // The folder must be writable because the temporary file is made in it and renamed there. An
    // existing file must be writable too, although on Unix the rename alone would not ask for
    // that.
    if (!folder.isWritable() || (info.exists() && !info.isWritable()))
        return refuse(QCoreApplication::translate("ProjectFile", "无法写入：%1")
                          .arg(QCoreApplication::translate("ProjectFile", "没有写入权限")));
    return {file, std::nullopt};
}

}  // namespace

// Lets a caller ask beforehand, without writing anything. The answer holds for that moment only,
// so writeFileAtomically() looks again for itself.
std::optional<FileError> refusedDestination(const QString& path) { return destinationOf(path).refusal; }

std::optional<FileError> writeFileAtomically(const QString& path, const QByteArray& data) {
    const Destination destination = destinationOf(path);
    if (destination.refusal) return destination.refusal;
    // QSaveFile writes to a temporary file and puts it in place in commit(), so the old content
    // stays until then. It gets the resolved file and not `path`, which keeps a symbolic link a
    // link.
    QSaveFile file(destination.file);
    if (!file.open(QIODevice::WriteOnly))
        return FileError{path, {}, QCoreApplication::translate("ProjectFile", "无法写入：%1").arg(file.errorString())};
    // The data is flushed here and checked: a write cut short (a full disk)
    // fails only in the flush, which commit() would not report.
    if (file.write(data) != data.size() || !file.flush()) {
        // Taken before cancelWriting(), which sets an error of its own over the real reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileError{
            path, {}, QCoreApplication::translate("ProjectFile", "写入中断，原文件未改动：%1").arg(reason)};
    }
    if (!file.commit())
        return FileError{path, {}, QCoreApplication::translate("ProjectFile", "保存失败：%1").arg(file.errorString())};
    return std::nullopt;
}

std::variant<QByteArray, FileError> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileError{path, {}, QCoreApplication::translate("ProjectFile", "无法打开：%1").arg(file.errorString())};
    // Read one byte past the limit, so that files whose size the system does
    // not tell in advance are refused too.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    // A read that fails part way may still return some bytes, so the error state, not the size,
    // tells it from a short file.
    if (file.error() != QFileDevice::NoError)
        return FileError{path, {}, QCoreApplication::translate("ProjectFile", "读取失败：%1").arg(file.errorString())};
    if (data.size() > kMaxFileBytes)
        return FileError{
            path,
            {},
            QCoreApplication::translate("ProjectFile", "文件过大（超过 %1 字节），不是工程文件").arg(kMaxFileBytes)};
    return data;
}

}  // namespace stepper

namespace stepper {

std::variant<FileProjects, FileError> projectsFromJson(const QByteArray& json) {
    // A first look at the format only; the function chosen parses the text again and does all the
    // checking. Invalid JSON gives an empty object here and so goes to projectFromJson(), which
    // reports it, as it does an unknown format.
    const QJsonValue format = QJsonDocument::fromJson(json).object().value(QLatin1String(file_keys::kFormatKey));
    if (format.toString() == QLatin1String(kBackupFormat)) {
        // The form without `partial` is called, so a caller that needs that mark has to use
        // backupFromJson() itself.
        auto backup = backupFromJson(json);
        if (auto* error = std::get_if<FileError>(&backup)) return *error;
        return FileProjects{std::get<std::vector<Project>>(std::move(backup)), true};
    }
    auto project = projectFromJson(json);
    if (auto* error = std::get_if<FileError>(&project)) return *error;
    return FileProjects{{std::get<Project>(std::move(project))}, false};
}

}  // namespace stepper
