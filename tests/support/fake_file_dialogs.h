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
    int fileDialogsShown = 0;
    int folderDialogsShown = 0;

    QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *) override
    {
        ++fileDialogsShown;
        co_return files.isEmpty() ? DialogOutcome<PickedFile>::cancelled() : files.dequeue();
    }
    QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *) override
    {
        ++folderDialogsShown;
        co_return folders.isEmpty() ? DialogOutcome<QString>::cancelled() : folders.dequeue();
    }
};
