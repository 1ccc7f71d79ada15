#include "platform_file_dialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr auto fileDialogQml = R"(import QtQuick
import QtQuick.Dialogs
FileDialog { fileMode: FileDialog.OpenFile; title: "Yüklenecek Dosyayı Seçin" })";
constexpr auto folderDialogQml = R"(import QtQuick
import QtQuick.Dialogs
FolderDialog { title: "İndirme Klasörünü Seçin" })";
constexpr auto folderChooserQml = R"(import FileManager
FolderChooserDialog { property var parentWindow })";

// Turns the dialog's accepted()/rejected() pair into one awaitable signal,
// and keeps the answer for a dialog that gives it while being opened.
class DialogWaiter final : public QObject
{
    Q_OBJECT
public:
    explicit DialogWaiter(QObject *dialog)
    {
        connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
    }
    bool answered = false;
    bool accepted = false;

    QCoro::Task<bool> answer()
    {
        if (!answered)
            co_await qCoro(this, &DialogWaiter::done);
        co_return accepted;
    }
Q_SIGNALS:
    void done();
private Q_SLOTS:
    void onAccepted() { finish(true); }
    void onRejected() { finish(false); }

private:
    void finish(bool yes)
    {
        if (answered)
            return;
        answered = true;
        accepted = yes;
        Q_EMIT done();
    }
};

using DialogPtr = QScopedPointer<QObject, QScopedPointerDeleteLater>;

QWindow *windowOf(QObject *context)
{
    for (QObject *object = context; object; object = object->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(object); item && item->window())
            return item->window();
        if (auto *window = qobject_cast<QWindow *>(object))
            return window;
    }
    if (QWindow *focus = QGuiApplication::focusWindow())
        return focus;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// Puts a new dialog from `qml` into `dialog`; false (with `error`) when none could be made.
bool createDialog(DialogPtr &dialog, QObject *context, const char *qml, QString *error)
{
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) {
        *error = QStringLiteral("no QML engine to show the dialog in");
        return false;
    }
    QQmlComponent component(engine);
    component.setData(qml, QUrl());
    dialog.reset(component.create());
    if (!dialog) {
        *error = component.errorString().trimmed();
        return false;
    }
    if (QWindow *window = windowOf(context))
        dialog->setProperty("parentWindow", QVariant::fromValue(window));
    return true;
}

// True when Qt draws the dialog inside our window instead of the platform
// showing its own (Linux without a desktop theme, for instance): the drawn
// dialogs are run by a QQuickPlatform...Dialog helper, the platform's own by
// the platform plugin's helper.
bool isDrawnByQt(QObject *dialog)
{
    const QList<QObject *> helpers = dialog->findChildren<QObject *>();
    return std::any_of(helpers.cbegin(), helpers.cend(), [](const QObject *helper) {
        const QByteArray className = helper->metaObject()->className();
        return className.startsWith("QQuickPlatform") && className.endsWith("Dialog");
    });
}

// Qt draws its fallback dialogs as popups that let clicks through to the
// screen behind: a click there would close the dialog unasked and act. Make
// them modal, closed only by their own buttons or Escape.
void makeDrawnDialogModal(QObject *dialog)
{
    // The popup is not the dialog's child: it is found by its item in the window.
    auto *window = qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>());
    QList<QQuickItem *> items;
    if (window)
        items.append(window->contentItem());
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        QObject *popup = item->parent();
        if (popup && (popup->inherits("QQuickFileDialogImpl") || popup->inherits("QQuickFolderDialogImpl"))) {
            popup->setProperty("modal", true);
            popup->setProperty("closePolicy", 0x10); // Popup.CloseOnEscape
        }
        items += item->childItems();
    }
}

QUrl startFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return QUrl::fromLocalFile(QDir(path).exists() ? path : QDir::homePath());
}

// Opens `dialog` (a dialog Qt draws in the window is made modal first
// thing); answer() then waits for the user. The one way every dialog here is
// opened.
std::unique_ptr<DialogWaiter> openDialog(QObject *dialog)
{
    auto waiter = std::make_unique<DialogWaiter>(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    if (isDrawnByQt(dialog))
        makeDrawnDialogModal(dialog);
    return waiter;
}

QCoro::Task<bool> runDialog(QObject *dialog)
{
    const std::unique_ptr<DialogWaiter> waiter = openDialog(dialog);
    co_return co_await waiter->answer();
}

// The open-file dialog in `fileMode` (FileDialog.OpenFile or OpenFiles): the
// files chosen, never an empty list.
QCoro::Task<DialogOutcome<QList<PickedFile>>> pickFilesIn(QObject *context, int fileMode)
{
    QString error;
    DialogPtr dialog;
    if (!createDialog(dialog, context, fileDialogQml, &error))
        co_return DialogOutcome<QList<PickedFile>>::failed(error);
    dialog->setProperty("fileMode", fileMode);
    dialog->setProperty("currentFolder", startFolder(QStandardPaths::DocumentsLocation));
    if (!co_await runDialog(dialog.get()))
        co_return DialogOutcome<QList<PickedFile>>::cancelled();
    QList<PickedFile> files;
    const QList<QUrl> urls = dialog->property("selectedFiles").value<QList<QUrl>>();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            files.append(PickedFile{path, QFileInfo(path).fileName()});
    }
    if (files.isEmpty())
        co_return DialogOutcome<QList<PickedFile>>::cancelled();
    co_return DialogOutcome<QList<PickedFile>>::chosen(files);
}

} // namespace

std::unique_ptr<PlatformFileDialogs> PlatformFileDialogs::create(QString *error)
{
    // Only look for the module here: importing it would fix the controls'
    // style before the application has chosen its own. The places are the
    // QML engine's own; a probe engine for them cost the first frame a few ms.
    QStringList importPaths = qEnvironmentVariable("QML_IMPORT_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    importPaths << QCoreApplication::applicationDirPath() + QStringLiteral("/qml")
                << QCoreApplication::applicationDirPath() << QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    for (const QString &importPath : std::as_const(importPaths)) {
        if (QFileInfo::exists(importPath + QStringLiteral("/QtQuick/Dialogs/qmldir")))
            return std::unique_ptr<PlatformFileDialogs>(new PlatformFileDialogs);
    }
    *error = QStringLiteral("the QtQuick.Dialogs module is not installed");
    return nullptr;
}

QCoro::Task<DialogOutcome<PickedFile>> PlatformFileDialogs::pickFile(QObject *context)
{
    const DialogOutcome<QList<PickedFile>> picked = co_await pickFilesIn(context, 0); // FileDialog.OpenFile
    if (!picked.choice)
        co_return DialogOutcome<PickedFile>{std::nullopt, picked.failure};
    co_return DialogOutcome<PickedFile>::chosen(picked.choice->constFirst());
}

QCoro::Task<DialogOutcome<QList<PickedFile>>> PlatformFileDialogs::pickFiles(QObject *context)
{
    return pickFilesIn(context, 1); // FileDialog.OpenFiles
}

QCoro::Task<DialogOutcome<QString>> PlatformFileDialogs::pickFolder(QObject *context)
{
    return pickFolderTitled(context, QStringLiteral("İndirme Klasörünü Seçin"), QStandardPaths::DownloadLocation);
}

QCoro::Task<DialogOutcome<QString>> PlatformFileDialogs::pickUploadFolder(QObject *context)
{
    return pickFolderTitled(context, QStringLiteral("Yüklenecek Klasörü Seçin"), QStandardPaths::HomeLocation);
}

QCoro::Task<DialogOutcome<QString>> PlatformFileDialogs::pickFolderTitled(
    QObject *context, QString title, QStandardPaths::StandardLocation start)
{
    QString error;
    DialogPtr dialog;
    // Where the platform has no folder chooser, Qt draws one that takes its
    // highlighted sub-folder for the choice and can't choose a folder without
    // sub-folders. Ours is used there instead: the folder on show is the choice.
    static bool platformHasChooser = true;
    if (platformHasChooser) {
        if (!createDialog(dialog, context, folderDialogQml, &error))
            co_return DialogOutcome<QString>::failed(error);
        dialog->setProperty("title", title);
        dialog->setProperty("currentFolder", startFolder(start));
        std::unique_ptr<DialogWaiter> waiter = openDialog(dialog.get());
        if (!isDrawnByQt(dialog.get())) {
            if (!co_await waiter->answer())
                co_return DialogOutcome<QString>::cancelled();
            const QString path = dialog->property("selectedFolder").toUrl().toLocalFile();
            co_return path.isEmpty() ? DialogOutcome<QString>::cancelled() : DialogOutcome<QString>::chosen(path);
        }
        platformHasChooser = false;
        waiter.reset();
        QMetaObject::invokeMethod(dialog.get(), "close"); // before it was ever drawn
    }

    if (!createDialog(dialog, context, folderChooserQml, &error))
        co_return DialogOutcome<QString>::failed(error);
    QWindow *window = dialog->property("parentWindow").value<QWindow *>();
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!quickWindow)
        co_return DialogOutcome<QString>::failed(QStringLiteral("no window to show the folder chooser in"));
    dialog->setProperty("parent", QVariant::fromValue(quickWindow->contentItem()));
    dialog->setProperty("title", title);
    dialog->setProperty("currentFolder", startFolder(start));
    if (!co_await runDialog(dialog.get()))
        co_return DialogOutcome<QString>::cancelled();
    const QString path = dialog->property("currentFolder").toUrl().toLocalFile();
    co_return path.isEmpty() ? DialogOutcome<QString>::cancelled() : DialogOutcome<QString>::chosen(path);
}

#include "platform_file_dialogs.moc"
