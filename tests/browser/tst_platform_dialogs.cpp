/*
 * Drives the folder chooser and the drawn file dialog by clicks in a real window whose listing is
 * scripted and empty. One test walks a small folder tree in a temporary home and compares the
 * folder that pickFolder() delivers with the one shown. The other checks that a click behind the
 * open file dialog neither closes it nor sends a request. The home folder is set once, before any
 * dialog exists; each test then calls startWith() for the window before it creates the dialogs.
 */
#include "platform_file_dialogs.h"
#include "view_test_case.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is only kept and registered when something refers to it, which
// this line does.
Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

// The folder chooser used where the platform has none of its own (as here,
// offscreen): the folder on show is the folder chosen.
class TestPlatformDialogs : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void folderChooser_data();
    void folderChooser();
    void drawnFileDialogIsModal_data();
    void drawnFileDialogIsModal();

private:
    QTemporaryDir m_home;
};

void TestPlatformDialogs::initTestCase()
{
    // The chooser starts in the user's download folder, or home without one.
    QVERIFY(QDir(m_home.path()).mkpath(u"Belgeler/2024"_qs));
    QVERIFY(QDir(m_home.path()).mkpath(u"Müzik"_qs));
    QVERIFY(QDir(m_home.path()).mkpath(u"boş"_qs));
    qputenv("HOME", m_home.path().toUtf8());
    // An inherited value could lead the chooser out of the temporary tree.
    qunsetenv("XDG_DOWNLOAD_DIR");
}

void TestPlatformDialogs::init()
{
    openSession();
}

void TestPlatformDialogs::cleanup()
{
    closeSession();
}

void TestPlatformDialogs::folderChooser_data()
{
    QTest::addColumn<QStringList>("opened"); // sub-folders tapped, in order
    QTest::addColumn<bool>("goUp");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("chosen"); // relative to home; null: cancelled
    // The empty but non-null string stands for home itself; only a null string means that the
    // dialog was cancelled.
    QTest::addRow("folder on show, not its first sub-folder") << QStringList() << false << true << u""_qs;
    QTest::addRow("into a sub-folder") << QStringList{u"Belgeler"_qs, u"2024"_qs} << false << true
                                       << u"Belgeler/2024"_qs;
    QTest::addRow("folder without sub-folders") << QStringList{u"boş"_qs} << false << true << u"boş"_qs;
    QTest::addRow("down and up again") << QStringList{u"Müzik"_qs} << true << true << u""_qs;
    QTest::addRow("up from where it opens") << QStringList() << true << true << u".."_qs;
    QTest::addRow("cancel") << QStringList{u"Belgeler"_qs} << false << false << QString();
}

void TestPlatformDialogs::folderChooser()
{
    QFETCH(QStringList, opened);
    QFETCH(bool, goUp);
    QFETCH(bool, accept);
    QFETCH(QString, chosen);

    startWith(R"({"status":"success","data":{"folders":[],"files":[]}})");
    ViewHarness &view = *m_view;
    QString error;
    auto dialogs = PlatformFileDialogs::create(&error);
    QVERIFY2(dialogs, qPrintable(error));

    // The task is held while the test clicks through the dialog, and its result is collected at
    // the end.
    QCoro::Task<DialogOutcome<QString>> pick = dialogs->pickFolder(view.state());
    QTRY_VERIFY(view.isShown(u"folderAccept"_qs));
    for (const QString &name : opened) {
        QQuickItem *entry = nullptr;
        // Searched again on each try, because the entries appear only once the folder has been
        // read.
        QTRY_VERIFY((entry = [&]() -> QQuickItem * {
            for (QQuickItem *item : view.findAll(u"folderEntry"_qs)) {
                if (item->property("fileName").toString() == name)
                    return item;
            }
            return nullptr;
        }()));
        view.click(entry);
        // Both waits are needed before the next tap: the path shows that the folder changed, and
        // `listed` that its entries are there. Otherwise the next name might be looked up in the
        // old list.
        QTRY_VERIFY(view.text(u"folderPath"_qs).endsWith(u'/' + name));
        QTRY_VERIFY(view.find(u"folderList"_qs)->property("listed").toBool());
    }
    if (goUp) {
        QVERIFY(view.find(u"folderUp"_qs)->isEnabled());
        view.click(u"folderUp"_qs);
        // Canonical paths resolve ".." and any links in the temporary path, so the same folder
        // compares equal however it is written.
        QTRY_COMPARE(QDir(view.text(u"folderPath"_qs)).canonicalPath(), QDir(m_home.filePath(chosen)).canonicalPath());
        QTRY_VERIFY(view.find(u"folderList"_qs)->property("listed").toBool());
    }
    view.click(accept ? u"folderAccept"_qs : u"folderCancel"_qs);

    // Runs the event loop until the dialog's task is finished; a task can only be moved, not
    // copied.
    const DialogOutcome<QString> outcome = QCoro::waitFor(std::move(pick));
    QVERIFY(outcome.failure.isEmpty());
    // isNull() and not isEmpty(), as an empty name is the valid choice of home.
    if (chosen.isNull()) {
        QVERIFY(!outcome.choice);
    } else {
        QVERIFY(outcome.choice);
        QCOMPARE(QDir(*outcome.choice).canonicalPath(), QDir(m_home.filePath(chosen)).canonicalPath());
    }
}

void TestPlatformDialogs::drawnFileDialogIsModal_data()
{
    QTest::addColumn<bool>("fromUploadButton");
    QTest::addRow("from the upload button, as the program opens it") << true;
    QTest::addRow("one file") << false;
}

// Qt's own drawn open-file dialog: a click on the screen behind it neither
// closes it nor acts.
void TestPlatformDialogs::drawnFileDialogIsModal()
{
    QFETCH(bool, fromUploadButton);
    startWith(R"({"status":"success","data":{"folders":[],"files":[]}})");
    ViewHarness &view = *m_view;
    QString error;
    std::unique_ptr<PlatformFileDialogs> dialogs = PlatformFileDialogs::create(&error);
    QVERIFY2(dialogs, qPrintable(error));

    // Filled only when the test calls pickFile() itself; through the button, the program holds the
    // task.
    std::optional<QCoro::Task<DialogOutcome<PickedFile>>> pick;
    if (fromUploadButton) {
        // Hands the dialogs over to the service that the button uses, so `dialogs` is null from
        // here on.
        FileDialogService::setInstance(std::move(dialogs));
        view.click(u"uploadButton"_qs);
    } else {
        pick = dialogs->pickFile(view.state());
    }
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = view.openPopup("QQuickFileDialogImpl")) && dialog->property("opened").toBool());
    QVERIFY(dialog->property("modal").toBool());
    // A refresh would ask the store for a listing, so a click that got through would show up in
    // the number of requests.
    view.click(u"refreshButton"_qs);
    QVERIFY(dialog->property("opened").toBool()); // a dialog that closes is no longer "opened"

    // Called by name, because the dialog's class is internal to Qt.
    QMetaObject::invokeMethod(dialog, "reject");
    // Without a task of its own to wait for, the button's case can only watch the dialog
    // disappear.
    if (pick) {
        const DialogOutcome<PickedFile> outcome = QCoro::waitFor(std::move(*pick));
        QVERIFY(outcome.failure.isEmpty());
        QVERIFY(!outcome.choice);
    } else {
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
    // Neither the click behind the dialog nor the cancel sent anything.
    expectNothingSentAfter(1);
}

QTEST_MAIN(TestPlatformDialogs)
#include "tst_platform_dialogs.moc"
