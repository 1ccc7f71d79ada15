#pragma once

#include "file_dialog_service.h"

#include <QQueue>

/// A stand-in for the platform's file dialogs: each call takes the next
/// scripted outcome (a cancel when the script is empty) and counts itself.
class FakeFileDialogs final : public FileDialogService
{
public:
    QQueue<DialogOutcome<PickedFile>> files;
    QQueue<DialogOutcome<QString>> folders;
    QQueue<DialogOutcome<QList<PickedFile>>> fileLists; ///< several files at once; else `files`
    int fileDialogsShown = 0;
    int folderDialogsShown = 0;

    QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *) override
    {
        ++fileDialogsShown;
        co_return files.isEmpty() ? DialogOutcome<PickedFile>::cancelled() : files.dequeue();
    }
    QCoro::Task<DialogOutcome<QList<PickedFile>>> pickFiles(QObject *context) override
    {
        if (fileLists.isEmpty())
            return FileDialogService::pickFiles(context);
        ++fileDialogsShown;
        return [](DialogOutcome<QList<PickedFile>> outcome) -> QCoro::Task<DialogOutcome<QList<PickedFile>>> {
            co_return outcome;
        }(fileLists.dequeue());
    }
    QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *) override
    {
        ++folderDialogsShown;
        co_return folders.isEmpty() ? DialogOutcome<QString>::cancelled() : folders.dequeue();
    }
};
