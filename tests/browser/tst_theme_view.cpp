// The window follows the system's light or dark mode: under a dark palette
// the Material dark theme, with our own colours made for it; light as ever.

#include "listing_json.h"
#include "system_theme.h"
#include "view_test_case.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQmlExpression>

// Runs the window under a light and a dark application palette and checks that Material's theme
// and the app's own colours follow. Each test starts a fresh session in init(); cleanup() closes
// it and then restores the palette, so a dark run does not leak into the next. A palette is set
// either before the session gets its listing or while the window is open, and the results are read
// from live QML items found by name.
class TestThemeView : public ViewTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { openSession(); }
    void cleanup()
    {
        closeSession();
        QGuiApplication::setPalette(m_systemPalette);
    }

    void coloursFollowTheSystem_data();
    void coloursFollowTheSystem();
    void changeWhileOpen();

private:
    // Evaluates in the item's own QML context, so that names such as Material resolve as they
    // would in its file. A failed expression is logged and gives an invalid QVariant, which
    // toBool() turns into false.
    QVariant evaluate(QQuickItem *item, const QString &expression) const
    {
        QQmlExpression evaluated(qmlContext(item), item, expression);
        const QVariant value = evaluated.evaluate();
        if (evaluated.hasError())
            qWarning() << evaluated.error();
        return value;
    }
    // Looks among hidden items too, as the snack bar and drop target need not be showing. A
    // missing item gives an invalid QColor.
    QColor colour(const QString &name, const char *property = "color") const
    {
        QQuickItem *item = m_view->findEvenHidden(name);
        return item ? item->property(property).value<QColor>() : QColor();
    }
    static QPalette darkPalette()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
        palette.setColor(QPalette::Text, Qt::white);
        return palette;
    }

    // Taken when the test object is built, before a test changes the palette. The light row and
    // the return to light both need this to be a light palette.
    const QPalette m_systemPalette = QGuiApplication::palette();
};

void TestThemeView::coloursFollowTheSystem_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("snackBar");
    QTest::addColumn<QColor>("snackBarText");
    QTest::addColumn<QColor>("fileIcon");
    QTest::addColumn<QColor>("dropTarget");
    // Light stays exactly as it was.
    QTest::addRow("light") << false << QColor(u"#fafafa"_qs) << QColor(u"#323232"_qs) << QColor::fromRgbF(1, 1, 1, 0.87)
                           << QColor(u"#607d8b"_qs) << QColor::fromRgbF(0.89, 0.95, 1.0, 0.94);
    QTest::addRow("dark") << true << QColor(u"#303030"_qs) << QColor(u"#e0e0e0"_qs) << QColor::fromRgbF(0, 0, 0, 0.87)
                          << QColor(u"#b0bec5"_qs) << QColor::fromRgbF(0.08, 0.15, 0.23, 0.94);
}

void TestThemeView::coloursFollowTheSystem()
{
    QFETCH(bool, dark);
    QFETCH(QColor, window);
    QFETCH(QColor, snackBar);
    QFETCH(QColor, snackBarText);
    QFETCH(QColor, fileIcon);
    QFETCH(QColor, dropTarget);
    // Set before the listing is served, so this covers a window that starts in the mode;
    // changeWhileOpen() covers a later switch.
    QGuiApplication::setPalette(dark ? darkPalette() : m_systemPalette);
    QCOMPARE(SystemTheme::systemIsDark(), dark);
    startWith(listingJson({}, {u"Belgeler"_qs}, {{u"not.txt"_qs, 512}}));
    // The file icon checked below belongs to a row, so the rows must be there first.
    QTRY_COMPARE(m_view->rowTitles(), (QStringList{u"Belgeler"_qs, u"not.txt"_qs}));

    QQuickItem *screen = m_view->find(u"fileManagerScreen"_qs);
    QCOMPARE(evaluate(screen, u"Material.theme === Material.Dark"_qs).toBool(), dark);
    // Material Design 2 with the blue swatch either way.
    QCOMPARE(evaluate(screen, u"Material.primary"_qs).value<QColor>(), QColor(u"#2196f3"_qs));
    QCOMPARE(m_view->window()->color(), window);
    QCOMPARE(colour(u"snackBar"_qs), snackBar);
    // Alpha made from a fraction: compared as the 8-bit colour drawn.
    QCOMPARE(colour(u"snackBarText"_qs).rgba(), snackBarText.rgba());
    QCOMPARE(colour(u"dropTarget"_qs).rgba(), dropTarget.rgba());
    QCOMPARE(ViewHarness::findIn(m_view->row(u"not.txt"_qs), u"rowIcon"_qs)->property("color").value<QColor>(), fileIcon);
}

void TestThemeView::changeWhileOpen()
{
    startWith(listingJson({}, {}, {{u"not.txt"_qs, 1}}));
    QQuickItem *screen = m_view->find(u"fileManagerScreen"_qs);
    QVERIFY(!evaluate(screen, u"Material.theme === Material.Dark"_qs).toBool());
    QGuiApplication::setPalette(darkPalette()); // the user turns the app mode dark
    // Polled, since the change may reach the QML bindings only after events are processed.
    QTRY_VERIFY(evaluate(screen, u"Material.theme === Material.Dark"_qs).toBool());
    QTRY_COMPARE(colour(u"snackBar"_qs), QColor(u"#e0e0e0"_qs));
    QGuiApplication::setPalette(m_systemPalette);
    QTRY_VERIFY(!evaluate(screen, u"Material.theme === Material.Dark"_qs).toBool());
}

QTEST_MAIN(TestThemeView)
#include "tst_theme_view.moc"
