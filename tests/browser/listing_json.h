/*
 * Builds the JSON body that tests feed to their scripted server as a folder listing: both lists
 * become arrays inside "data", and an empty list still gives an empty array.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QStringList>

/// A successful listing answer: folder names and (name, size) files under `parent`.
inline QByteArray listingJson(
    const QString &parent, const QStringList &folders, const QList<QPair<QString, qint64>> &files = {})
{
    // The root has an empty parent, so its paths are bare names; under "Belgeler", "a.txt" becomes
    // "Belgeler/a.txt".
    auto pathOf = [&](const QString &name) { return parent.isEmpty() ? name : parent + u'/' + name; };
    QJsonArray folderArray;
    for (const QString &name : folders)
        folderArray.append(QJsonObject{{u"name"_qs, name}, {u"path"_qs, pathOf(name)}});
    QJsonArray fileArray;
    for (const auto &[name, size] : files)
        fileArray.append(QJsonObject{{u"name"_qs, name}, {u"path"_qs, pathOf(name)}, {u"size"_qs, size}});
    const QJsonObject answer{{u"status"_qs, u"success"_qs},
        {u"data"_qs, QJsonObject{{u"folders"_qs, folderArray}, {u"files"_qs, fileArray}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
