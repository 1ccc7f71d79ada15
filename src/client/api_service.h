#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "listing_answer.h"
#include "picked_file.h"
#include "save_target.h"

class TransferControl;

/// The program's only link to the remote store. Stateless: every operation
/// is a coroutine on the calling thread's event loop, runs its own request
/// on its own connection, and turns every failure into its result value.
class ApiService
{
public:
    ApiService() = delete;

    /// The listing answer of folder `path`, as compact rows; no value when
    /// the request failed (with a console line) or the answer was the JSON
    /// literal null.
    static QCoro::Task<std::optional<Listing>> listFiles(QString path);

    /// True when the answer is an object whose "status" is "success".
    static QCoro::Task<bool> createFolder(QString path, QString folderName);
    static QCoro::Task<bool> renameItem(QString path, QString newName);
    static QCoro::Task<bool> deleteItem(QString path);

    /// Streams the stored file `path` into `savePath`. The target appears or
    /// changes only when a complete status-200 answer has been written; no
    /// temporary file is left behind otherwise. What is at `savePath` is
    /// replaced, a link as itself: nothing is written where it points.
    static QCoro::Task<bool> downloadFile(QString path, QString savePath);
    /// The same, counting the bytes received into `control` and stopping
    /// when it is cancelled (false, without a console line, nothing left).
    static QCoro::Task<bool> downloadFile(QString path, QString savePath, TransferControl *control);

    /// Asked when a finished download finds its name taken by something its
    /// rule does not let it replace: the rule to try again with, or nothing
    /// to drop the download (it then ends as cancelled).
    using AskReplace = std::function<QCoro::Task<std::optional<ReplaceRule>>()>;
    /// The same into `target`, replacing only what `replace` allows.
    static QCoro::Task<bool> downloadFile(
        QString path, SaveTarget target, TransferControl *control, ReplaceRule replace, AskReplace askAgain);

    /// Uploads `file` into folder `path` as a multipart form streamed from
    /// disk. True exactly when the store answers with status 200.
    static QCoro::Task<bool> uploadFile(QString path, PickedFile file);
    /// The same, counting the file's bytes sent into `control` and stopping
    /// when it is cancelled (false, without a console line).
    static QCoro::Task<bool> uploadFile(QString path, PickedFile file, TransferControl *control);
};
