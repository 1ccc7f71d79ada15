// A store answer as it reaches the screen: content type and body bytes are
// decoded to a JSON object by QJsonDocument and read in one pass as a
// listing, which must agree; its rows reach the model, and each file row's
// name becomes a local download path.
//
// Input: the content-type value, a line break, then the body.

#include "answer_decoding.h"
#include "download_target.h"
#include "entry_list_model.h"
#include "listing_answer.h"
#include "safe_name.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

void checkDecoded(const DecodedAnswer &answer)
{
    switch (answer.kind) {
    case DecodedAnswer::Kind::Object:
    case DecodedAnswer::Kind::Null:
        check(answer.error.isEmpty(), "a decoded answer carries an error");
        break;
    case DecodedAnswer::Kind::Failure:
        check(!answer.error.isEmpty(), "a failure without an error text");
        check(answer.object.isEmpty(), "a failure with an object");
        break;
    }
}

bool sameResult(const DecodedAnswer &a, const DecodedAnswer &b)
{
    return a.kind == b.kind && a.object == b.object;
}

// A stored name may hold anything: the local path must still be one plain
// file directly inside the chosen folder.
void checkDownloadTarget(const QString &name)
{
    static const QString folder = QStringLiteral("/chosen/folder");
    for (const FileNameRules rules : {FileNameRules::Posix, FileNameRules::Windows}) {
        const std::optional<QString> target = downloadTargetPath(folder, name, rules);
        if (!target)
            continue;
        check(target->startsWith(folder + QLatin1Char('/')), "download target outside the chosen folder");
        const QString fileName = target->mid(folder.size() + 1);
        check(!fileName.isEmpty() && fileName != u"."_qs && fileName != u".."_qs, "download target is not a file");
        check(!fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')),
            "download target has a separator");
        check(!fileName.contains(QChar(0)), "download target has a NUL");
    }
}

// What the screen made of a listing object before it was read in one pass:
// each entry object with a non-empty text "name" and a text "path".
struct ExpectedRow {
    QString name;
    QString path;
    double size;
};

QList<ExpectedRow> expectedRows(const QJsonValue &entries)
{
    QList<ExpectedRow> rows;
    for (const QJsonValue &value : entries.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        const QJsonValue path = entry.value(QLatin1String("path"));
        if (!name.isString() || !path.isString() || name.toString().isEmpty())
            continue;
        const QJsonValue size = entry.value(QLatin1String("size"));
        rows.append({name.toString(), path.toString(), size.isDouble() ? size.toDouble() : std::nan("")});
    }
    return rows;
}

// The one-pass reader and QJsonDocument agree on every answer: the same
// outcome, and for an object the same status, data and rows.
void checkListing(const QByteArray &contentType, const QByteArray &body, const DecodedAnswer &reference)
{
    const ListingAnswer answer = decodeListingAnswer(contentType, body);
    check(int(answer.kind) == int(reference.kind), "listing reader and QJsonDocument disagree on the outcome");
    check(answer.error.isEmpty() == (answer.kind != ListingAnswer::Kind::Failure), "listing error text");
    if (answer.kind != ListingAnswer::Kind::Listing)
        return;
    // QJsonDocument drops a byte order mark at the start of a string; the
    // reader keeps a text's characters as sent (a name's path must go back
    // unchanged, and U+FEFF is then shown as a hidden character).
    if (body.indexOf("\xEF\xBB\xBF", 1) >= 0)
        return;
    const Listing &listing = answer.listing;
    const QJsonValue data = reference.object.value(QLatin1String("data"));
    check(listing.succeeded == (reference.object.value(QLatin1String("status")) == QLatin1String("success")),
        "status disagrees");
    check(listing.hasData == data.isObject(), "data disagrees");
    const QList<ExpectedRow> folders = expectedRows(data[QLatin1String("folders")]);
    const QList<ExpectedRow> files = expectedRows(data[QLatin1String("files")]);
    check(listing.folders.size() == folders.size() && listing.files.size() == files.size(), "row counts disagree");
    for (qsizetype row = 0; row < folders.size(); ++row) {
        check(listing.folders.name(row) == folders[row].name, "folder name disagrees");
        check(listing.folders.path(row) == folders[row].path, "folder path disagrees");
    }
    for (qsizetype row = 0; row < files.size(); ++row) {
        check(listing.files.name(row) == files[row].name, "file name disagrees");
        check(listing.files.path(row) == files[row].path, "file path disagrees");
        check(sizeText(listing.files.fileSize(row)) == sizeText(files[row].size), "file size disagrees");
    }

    EntryListModel model;
    model.setRows(listing.folders, listing.files);
    const int rows = model.rowCount();
    check(rows == folders.size() + files.size(), "the model shows other rows");
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row);
        const QString name = model.data(index, EntryListModel::NameRole).toString();
        const bool isFolder = model.data(index, EntryListModel::IsFolderRole).toBool();
        const QString size = model.data(index, EntryListModel::SizeTextRole).toString();
        const ExpectedRow &expected = isFolder ? folders[row] : files[row - folders.size()];
        check(isFolder == (row < folders.size()), "folders and files out of order");
        check(name == expected.name, "row name disagrees");
        check(model.data(index, EntryListModel::PathRole).toString() == expected.path, "row path disagrees");
        check(size == (isFolder ? QString() : sizeText(expected.size)), "row size text disagrees");
        check(size.isEmpty() || size.endsWith(u" KB"_qs), "size text without its unit");
        if (!isFolder)
            checkDownloadTarget(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    const DecodedAnswer answer = decodeJsonAnswer(contentType, body);
    checkDecoded(answer);
    checkListing(contentType, body, answer);

    // Strict UTF-8 means exactly what Qt's own decoder takes without an error.
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8(body);
    check(names::isValidUtf8(std::string_view(body.constData(), std::size_t(body.size()))) == !utf8.hasError(),
        "isValidUtf8 disagrees with Qt");
    check(utf8.hasError() || decoded.toUtf8() == body, "strict UTF-8 that does not survive a round trip");

    // ASCII reads the same under every charset.
    if (isAscii(body)) {
        for (const char *type : {"application/json", "text/plain", "application/json; charset=us-ascii"}) {
            const DecodedAnswer again = decodeJsonAnswer(type, body);
            check(sameResult(again, answer), "charsets disagree on ASCII");
        }
    }
    // A UTF-8 byte order mark is not part of the text.
    if (charsetForContentType(contentType) == AnswerCharset::Utf8 && !body.startsWith("\xEF\xBB\xBF"))
        check(sameResult(decodeJsonAnswer(contentType, "\xEF\xBB\xBF" + body), answer),
            "a byte order mark changed the result");
    return 0;
}
