/*
 * Keeps the program's one dialog service and gives default versions of two dialogs, built on the
 * one-file and folder dialogs an implementation must supply.
 */
#include "file_dialog_service.h"

#include "platform_file_dialogs.h"

namespace {
std::unique_ptr<FileDialogService> &registered()
{
    static std::unique_ptr<FileDialogService> service;
    return service;
}
} // namespace

QCoro::Task<DialogOutcome<QList<PickedFile>>> FileDialogService::pickFiles(QObject *context)
{
    DialogOutcome<PickedFile> one = co_await pickFile(context);
    // The failure text travels on, so a caller can still tell a failure from a cancel.
    if (!one.choice)
        co_return DialogOutcome<QList<PickedFile>>{std::nullopt, one.failure};
    co_return DialogOutcome<QList<PickedFile>>::chosen({*one.choice});
}

QCoro::Task<DialogOutcome<QString>> FileDialogService::pickUploadFolder(QObject *context)
{
    return pickFolder(context);
}

FileDialogService *FileDialogService::instance()
{
    // The pointer is only lent: setInstance() ends its life.
    return registered().get();
}

void FileDialogService::setInstance(std::unique_ptr<FileDialogService> service)
{
    registered() = std::move(service);
}

bool FileDialogService::registerPlatformService(QString *error)
{
    auto service = PlatformFileDialogs::create(error);
    // A failed creation leaves any earlier service registered.
    if (!service)
        return false;
    setInstance(std::move(service));
    return true;
}
