#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

/// A form the client sends, as name/value pairs in order: URL-encoded by
/// formUrlEncodeFields, or the leading parts of a multipart body.
using OutgoingFormFields = QList<QPair<QString, QString>>;

/// application/x-www-form-urlencoded: UTF-8 bytes; A-Z a-z 0-9 - . _ ~ as
/// they are, space as "+", every other byte as %XX. QUrlQuery is not used
/// because it leaves "+" alone, which the server would read as a space.
QByteArray formUrlEncode(const QString &text);

/// Joins the fields in order as name=value pairs with "&"; empty values keep
/// their pair ("path=").
QByteArray formUrlEncodeFields(const OutgoingFormFields &fields);
