#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cmath>

/// Where one listing entry's name and path lie in the listing's text, and
/// its "size" (NaN when that is not a number). 24 bytes whatever the entry
/// holds: a listing costs its answer's bytes plus this per row.
struct ListingEntry {
    quint32 nameAt = 0;
    quint32 nameSize = 0;
    quint32 pathAt = 0;
    quint32 pathSize = 0;
    double size = std::nan("");
};
Q_DECLARE_TYPEINFO(ListingEntry, Q_PRIMITIVE_TYPE);

/// The valid entries of one listing array, in the answer's order. Names and
/// paths are read from the answer's own bytes, decoded in place; copies of a
/// ListingRows share those bytes and entries.
class ListingRows
{
public:
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// The entry's "name", never empty.
    QString name(qsizetype row) const;
    /// The entry's "path", sent back unchanged.
    QString path(qsizetype row) const;
    /// The entry's "size", or NaN when it is not a number.
    double fileSize(qsizetype row) const { return m_entries.at(row).size; }

private:
    friend class ListingReader;
    QByteArray m_text;
    QList<ListingEntry> m_entries;
};

/// A listing answer reduced to what the screen uses.
struct Listing {
    bool succeeded = false; ///< "status" is the string "success"
    bool hasData = false; ///< "data" is an object
    /// Entries of "data"'s "folders" and "files" arrays that are objects with
    /// a non-empty text "name" and a text "path"; an array that is missing or
    /// not an array gives none.
    ListingRows folders;
    ListingRows files;
};

/// The outcome of decoding a listing answer body.
struct ListingAnswer {
    enum class Kind {
        Listing, ///< `listing` holds the answer
        Null, ///< the body was the JSON literal null
        Failure, ///< `error` describes what went wrong
    };
    Kind kind = Kind::Failure;
    Listing listing;
    QString error;
};

/// Decodes `body` with the rules of decodeJsonAnswer (charset, strictness,
/// null, JSON syntax, nesting depth, duplicate members: the last one counts)
/// in one pass, without building a document: names and paths stay in the
/// body's bytes. The peak memory is the body, twice at most for ISO-8859-1,
/// plus 24 bytes a row.
ListingAnswer decodeListingAnswer(const QByteArray &contentType, QByteArray body);
