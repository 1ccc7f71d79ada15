#pragma once

#include "file_dialog_service.h"

#include <QStandardPaths>

/// The file dialogs of Qt Quick Dialogs: the system's own dialogs where the
/// platform has them (Windows, desktops with a platform theme), Qt's drawn
/// dialogs elsewhere.
class PlatformFileDialogs final : public FileDialogService
{
public:
    /// Nullptr (with `error`) when the dialogs module is not installed.
    static std::unique_ptr<PlatformFileDialogs> create(QString *error);

    QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *context) override;
    QCoro::Task<DialogOutcome<QList<PickedFile>>> pickFiles(QObject *context) override;
    QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *context) override;
    QCoro::Task<DialogOutcome<QString>> pickUploadFolder(QObject *context) override;

private:
    PlatformFileDialogs() = default;
    /// A folder chooser with `title`, starting in the folder of `start`.
    QCoro::Task<DialogOutcome<QString>> pickFolderTitled(
        QObject *context, QString title, QStandardPaths::StandardLocation start);
};
