#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class TransferControl;

/// A stored file fetched into memory, or why it was not.
struct FetchedFile {
    enum class Outcome {
        Fetched,
        Unreachable, ///< no answer came: the store could not be reached
        Cut, ///< the answer began and the connection ended before its end
        Status, ///< the store answered with another status than 200 (see status)
        TooLarge, ///< announced or delivered more than the limit
        Cancelled,
    };
    Outcome outcome = Outcome::Fetched;
    int status = 0;
    QByteArray bytes; ///< the whole file, only when fetched
};

/// The stored file `path`, sent by the store's download command (the same
/// request as ApiService::downloadFile), kept in memory only and never more
/// than `limit` bytes of it: an answer announcing or delivering more is cut
/// off at once. `control` (optional) counts the bytes and cancels.
QCoro::Task<FetchedFile> fetchStoredFile(QString path, qint64 limit, TransferControl *control);
