#pragma once

#include "picked_file.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

/// What a file dialog gave: a choice, a cancel, or a failure to show it.
template <typename T> struct DialogOutcome {
    std::optional<T> choice; ///< empty on cancel or failure
    QString failure; ///< why the dialog could not be shown; empty otherwise

    static DialogOutcome chosen(T value) { return {std::move(value), {}}; }
    static DialogOutcome cancelled() { return {}; }
    static DialogOutcome failed(QString why) { return {std::nullopt, std::move(why)}; }
};

/// The platform's file dialogs, behind an interface so that tests can put a
/// double in their place. One instance is registered when the program starts.
class FileDialogService
{
public:
    virtual ~FileDialogService() = default;

    /// An open-file dialog for one existing file of any type. `context` is a
    /// QML object of the window the dialog belongs to.
    virtual QCoro::Task<DialogOutcome<PickedFile>> pickFile(QObject *context) = 0;
    /// An open-file dialog for one or more existing files; a choice is never
    /// an empty list. By default the one-file dialog.
    virtual QCoro::Task<DialogOutcome<QList<PickedFile>>> pickFiles(QObject *context);
    /// A folder chooser; gives the full local path of the folder chosen.
    virtual QCoro::Task<DialogOutcome<QString>> pickFolder(QObject *context) = 0;
    /// A folder chooser for a folder to upload: the same, titled for that.
    /// By default the download folder's chooser.
    virtual QCoro::Task<DialogOutcome<QString>> pickUploadFolder(QObject *context);

    /// The registered service, or nullptr when none could be registered.
    static FileDialogService *instance();
    /// Replaces the registered service (the old one is deleted).
    static void setInstance(std::unique_ptr<FileDialogService> service);
    /// Registers the platform's own dialogs. Returns false (with `error`)
    /// when they are not available.
    static bool registerPlatformService(QString *error);
};
