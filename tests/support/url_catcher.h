#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

/// Registered with QDesktopServices::setUrlHandler: receives the URLs the
/// program would hand to the system, and opens nothing.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
