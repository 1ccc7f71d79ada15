// A store answer as it reaches the screen: content type and body bytes are
// decoded to a JSON object, its listing becomes rows, and each file row's
// name becomes a local download path.
//
// Input: the content-type value, a line break, then the body.

#include "answer_decoding.h"
#include "download_target.h"
#include "entry_list_model.h"

#include <QJsonArray>
#include <QStringDecoder>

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

void checkRows(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QLatin1String("data"));
    const QJsonArray folders = data[QLatin1String("folders")].toArray();
    const QJsonArray files = data[QLatin1String("files")].toArray();

    EntryListModel model;
    model.setEntries(folders, files);
    const int rows = model.rowCount();
    check(rows <= folders.size() + files.size(), "more rows than entries");

    bool seenFile = false;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row);
        const QString name = model.data(index, EntryListModel::NameRole).toString();
        const bool isFolder = model.data(index, EntryListModel::IsFolderRole).toBool();
        const QString size = model.data(index, EntryListModel::SizeTextRole).toString();
        check(!name.isEmpty(), "a row without a name");
        check(model.data(index, EntryListModel::PathRole).typeId() == QMetaType::QString, "a row without a path");
        check(model.entry(row).value(QLatin1String("name")).toString() == name, "row and entry disagree");
        check(!(isFolder && seenFile), "a folder row after a file row");
        seenFile |= !isFolder;
        if (isFolder) {
            check(size.isEmpty(), "a folder row with a size");
        } else {
            check(size.isEmpty() == !model.entry(row).value(QLatin1String("size")).isDouble(),
                "size text and size disagree");
            check(size.isEmpty() || size.endsWith(u" KB"_qs), "size text without its unit");
            checkDownloadTarget(name);
        }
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
    if (answer.kind == DecodedAnswer::Kind::Object)
        checkRows(answer.object);

    // Strict UTF-8 means exactly what Qt's own decoder takes without an error.
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8(body);
    check(isStrictUtf8(body) == !utf8.hasError(), "isStrictUtf8 disagrees with Qt");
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
