#pragma once

#include "endpoint.h"
#include "fake_file_dialogs.h"
#include "recording_http_server.h"
#include "view_harness.h"

#include <QSignalSpy>

/// What the view tests stand on: a recording server as the store, scripted
/// file dialogs, and the real window once started on the root's listing.
/// A test class opens a session in its init() and closes it in cleanup().
class ViewTestCase : public QObject
{
protected:
    void openSession()
    {
        m_server = std::make_unique<RecordingHttpServer>();
        EndpointTesting::overrideEndpointUrl(m_server->endpoint());
        auto dialogs = std::make_unique<FakeFileDialogs>();
        m_dialogs = dialogs.get();
        FileDialogService::setInstance(std::move(dialogs));
    }

    void closeSession()
    {
        m_messages.reset();
        m_view.reset();
        FileDialogService::setInstance(nullptr);
        m_dialogs = nullptr;
        EndpointTesting::overrideEndpointUrl({});
        m_server.reset();
    }

    /// Shows the window; its first load takes whatever the store answers.
    void showWindow()
    {
        m_view = std::make_unique<ViewHarness>();
        if (QTest::currentTestFailed())
            return;
        m_messages = std::make_unique<QSignalSpy>(m_view->state(), &FileManagerScreenState::statusMessage);
    }

    /// Shows the window on `rootListing` and waits for that first load.
    void startWith(const QByteArray &rootListing)
    {
        m_startListing = rootListing;
        m_server->enqueue(ScriptedAnswer::json(rootListing));
        showWindow();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!m_view->state()->isLoading() && m_server->requests().size() == 1);
    }

    /// Checks that the client sent its first `sent` requests and nothing
    /// after them: a refresh asked for now must be the next request the
    /// store sees. Anything sent before it has arrived by the time its
    /// answer is shown, however slow the machine. The refresh is answered
    /// with `listing` (the start listing when empty), so the rows stay;
    /// answers scripted for requests that never came are dropped.
    void expectNothingSentAfter(int sent, const QByteArray &listing = {})
    {
        m_server->dropScript();
        m_server->enqueue(ScriptedAnswer::json(listing.isEmpty() ? m_startListing : listing));
        QSignalSpy loaded(m_view->state(), &FileManagerScreenState::listingChanged);
        m_view->state()->reload();
        QVERIFY(loaded.wait());
        QTRY_VERIFY(!m_view->state()->isLoading());
        QCOMPARE(m_server->requests().size(), sent + 1);
        QVERIFY(m_server->requests().at(sent).body.startsWith("action=list&path="));
    }

    /// The status messages shown since the start, in order.
    QStringList messages() const
    {
        QStringList texts;
        for (const QList<QVariant> &call : *m_messages)
            texts << call.first().toString();
        return texts;
    }

    std::unique_ptr<RecordingHttpServer> m_server;
    std::unique_ptr<ViewHarness> m_view;
    std::unique_ptr<QSignalSpy> m_messages;
    FakeFileDialogs *m_dialogs = nullptr;
    QByteArray m_startListing;
};
