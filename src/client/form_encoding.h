#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using FormFields = QList<QPair<QString, QString>>;

/// application/x-www-form-urlencoded: UTF-8 bytes; A-Z a-z 0-9 - . _ ~ as
/// they are, space as "+", every other byte as %XX. QUrlQuery is not used
/// because it leaves "+" alone, which the server would read as a space.
QByteArray formUrlEncode(const QString &text);

/// Joins the fields in order as name=value pairs with "&"; empty values keep
/// their pair ("path=").
QByteArray formUrlEncodeFields(const FormFields &fields);
