// On Windows the program's file and folder dialogs are the system's own, not
// the ones Qt draws inside the window. Runs on the Windows platform plugin
// (a display is needed: under wine, Xvfb).

#include "file_dialog_service.h"
#include "platform_file_dialogs.h"

#include "wine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformdialoghelper.h>
#include <QtGui/qpa/qplatformtheme.h>
#include <QtTest>

class TestWindowsDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void programRegistersThePlatformDialogs();
    void platformOffersItsOwnDialogs();
    void dialogsOpenAsNativeDialogs_data();
    void dialogsOpenAsNativeDialogs();
};

void TestWindowsDialogs::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"windows"_qs);
}

// What main() does: the service on duty is the platform's dialogs.
void TestWindowsDialogs::programRegistersThePlatformDialogs()
{
    QString error;
    QVERIFY2(FileDialogService::registerPlatformService(&error), qPrintable(error));
    QVERIFY(dynamic_cast<PlatformFileDialogs *>(FileDialogService::instance()));
    FileDialogService::setInstance(nullptr);
}

// Qt Quick Dialogs asks the platform theme first; only without an answer
// there does it fall back to its drawn dialogs.
void TestWindowsDialogs::platformOffersItsOwnDialogs()
{
    QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    QVERIFY(theme);
    QVERIFY(theme->usePlatformNativeDialog(QPlatformTheme::FileDialog));
    std::unique_ptr<QPlatformDialogHelper> helper(theme->createPlatformDialogHelper(QPlatformTheme::FileDialog));
    // The Windows plugin's helper (it has no meta-object of its own).
    QVERIFY(qobject_cast<QPlatformFileDialogHelper *>(helper.get()));
}

void TestWindowsDialogs::dialogsOpenAsNativeDialogs_data()
{
    QTest::addColumn<QByteArray>("qml");
    // The same declarations as platform_file_dialogs.cpp.
    QTest::addRow("file") << QByteArray("import QtQuick\nimport QtQuick.Dialogs\n"
                                        "FileDialog { fileMode: FileDialog.OpenFile; title: \"Yüklenecek Dosyayı Seçin\" }");
    QTest::addRow("folder") << QByteArray("import QtQuick\nimport QtQuick.Dialogs\n"
                                          "FolderDialog { title: \"İndirme Klasörünü Seçin\" }");
}

// Opened over a window, the dialog is on show without a QQuickPlatform...Dialog
// helper (Qt's drawn dialog) or a popup in the window: the system runs it.
void TestWindowsDialogs::dialogsOpenAsNativeDialogs()
{
    QFETCH(QByteArray, qml);
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    // Under wine on some X servers the Windows platform gets no native
    // window at all (CreateWindowEx fails); only real windows can say more.
    if (!QTest::qWaitForWindowExposed(&window) && runsUnderWine())
        QSKIP("wine could not create a native window on this display");
    QVERIFY(window.isExposed());

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    dialog->setProperty("parentWindow", QVariant::fromValue<QWindow *>(&window));
    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("visible").toBool());

    QStringList helpers;
    for (const QObject *child : dialog->findChildren<QObject *>())
        helpers << QString::fromLatin1(child->metaObject()->className());
    // Qt's drawn dialog would also put its popup into the window.
    bool drawnInWindow = false;
    QList<QQuickItem *> items{window.contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        drawnInWindow = drawnInWindow || (item->parent() && item->parent()->inherits("QQuickPopup"));
        items += item->childItems();
    }
    QMetaObject::invokeMethod(dialog.get(), "close");
    QVERIFY(!drawnInWindow);
    QVERIFY2(std::none_of(helpers.cbegin(), helpers.cend(), [](const QString &name) { return name.startsWith(u"QQuickPlatform"_qs); }),
        qPrintable(helpers.join(u", "_qs)));
}

QTEST_MAIN(TestWindowsDialogs)
#include "tst_windows_dialogs.moc"
