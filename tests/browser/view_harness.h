#pragma once

#include "file_manager_app.h"
#include "file_manager_screen_state.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

/// The real window and screen, loaded headless, with ways to find items by
/// objectName (popups and list delegates included) and click them.
class ViewHarness
{
public:
    ViewHarness()
    {
        static const FileManagerApp app; // style, locale and font are process-wide
        QVERIFY(app.show(m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QQuickItem *screen = find("fileManagerScreen");
        QVERIFY(screen);
        m_state = screen->property("screenState").value<FileManagerScreenState *>();
        QVERIFY(m_state);
    }
    ~ViewHarness()
    {
        // A load still on its way when a test ends would leave its request
        // suspended for good once the test's server is gone.
        if (m_state)
            (void)QTest::qWaitFor([this] { return !m_state->isLoading(); }, 5000);
    }
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;

    QQuickWindow *window() const { return m_window; }
    FileManagerScreenState *state() const { return m_state; }

    /// Every visible item of that objectName, in tree order.
    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(m_window->contentItem(), name, found);
        return found;
    }
    /// The item of that objectName, shown or not.
    QQuickItem *findEvenHidden(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(m_window->contentItem(), name, found, false);
        return found.value(0);
    }
    QQuickItem *find(const QString &name) const { return findAll(name).value(0); }

    bool isShown(const QString &name) const { return find(name) != nullptr; }

    /// The popup of that class on show (a dialog Qt draws, a tool tip):
    /// its item lives in the window's overlay, the popup is the item's parent.
    QObject *openPopup(const char *className) const
    {
        QList<QQuickItem *> items{m_window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (item->isVisible() && item->parent() && item->parent()->inherits(className))
                return item->parent();
            items += item->childItems();
        }
        return nullptr;
    }

    /// Items named `name` inside `parent` (e.g. the title of one row).
    static QQuickItem *findIn(QQuickItem *parent, const QString &name)
    {
        QList<QQuickItem *> found;
        collect(parent, name, found);
        return found.value(0);
    }

    void click(QQuickItem *item) const
    {
        QVERIFY(item);
        // An item that has just appeared is put in place by its layout on the
        // next frame; until then it sits where it was, under something else.
        // Every layout pending now is run before the next frame is drawn.
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait());
        const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // A user's pointer travels to what it clicks; without the move, a
        // click right after one elsewhere can be taken for a double click.
        QTest::mouseMove(m_window, center.toPoint());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, center.toPoint());
    }
    void click(const QString &name) const { click(find(name)); }

    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1() ? c.toLatin1() : char(0), Qt::NoModifier);
    }

    /// The rows on show, each by its title.
    QStringList rowTitles() const
    {
        QList<QPair<qreal, QString>> rows;
        for (QQuickItem *row : findAll(QStringLiteral("entryRow"))) {
            if (QQuickItem *title = findIn(row, QStringLiteral("rowTitle")))
                rows.append({row->y(), title->property("text").toString()});
        }
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList titles;
        for (const auto &row : rows)
            titles << row.second;
        return titles;
    }

    QQuickItem *row(const QString &title) const
    {
        for (QQuickItem *row : findAll(QStringLiteral("entryRow"))) {
            QQuickItem *label = findIn(row, QStringLiteral("rowTitle"));
            if (label && label->property("text").toString() == title)
                return row;
        }
        return nullptr;
    }

    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

private:
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found, bool visibleOnly = true)
    {
        if (!item || (visibleOnly && !item->isVisible()))
            return;
        if (item->objectName() == name)
            found.append(item);
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            collect(child, name, found, visibleOnly);
    }

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    FileManagerScreenState *m_state = nullptr;
};
