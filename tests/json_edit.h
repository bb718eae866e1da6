/*
 * Parses JSON text, applies a list of edits in order, each on the result of the one before, and
 * writes the tree back as text. Qt's JSON values are copies, so a change deep down is carried up
 * by rebuilding every container along the path.
 */
#pragma once
// Files edited as a test needs them: the value at a path such as
// "segments[2].speed_rpm" replaced, or removed (kRemove); missing objects on
// the way are made.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <utility>
#include <vector>

namespace harness {

using Edits = std::vector<std::pair<QString, QJsonValue>>;
inline const QJsonValue kRemove = QJsonValue(QJsonValue::Undefined);

// A step that reads as a number indexes an array, and the element must exist; other steps are
// object keys. A node of another kind on the way becomes an empty container.
inline QJsonValue edited(const QJsonValue& node, const QStringList& steps, int i, const QJsonValue& v) {
    if (i == steps.size()) return v;
    const bool last = i + 1 == steps.size();
    bool isIndex = false;
    const int index = steps[i].toInt(&isIndex);
    if (isIndex) {
        QJsonArray a = node.toArray();
        if (last && v.isUndefined())
            a.removeAt(index);
        else
            a[index] = edited(a[index], steps, i + 1, v);
        return a;
    }
    QJsonObject o = node.toObject();
    if (last && v.isUndefined())
        o.remove(steps[i]);
    else
        o[steps[i]] = edited(o.value(steps[i]), steps, i + 1, v);
    return o;
}

inline QByteArray edit(const QByteArray& json, const Edits& edits) {
    QJsonValue root = QJsonDocument::fromJson(json).object();
    for (const auto& [path, v] : edits) {
        // "segments[2].speed_rpm" gives the steps segments, 2, speed_rpm.
        const QStringList steps = path.split(QRegularExpression(QStringLiteral("[.\\[\\]]+")), Qt::SkipEmptyParts);
        root = edited(root, steps, 0, v);
    }
    return QJsonDocument(root.toObject()).toJson();
}

inline QByteArray edit(const QByteArray& json, const QString& path, const QJsonValue& v) { return edit(json, {{path, v}}); }

}  // namespace harness
