#pragma once

#include "system_opener.h"

#include <QList>
#include <QUrl>

/// Records what the system would have been asked to open; starts nothing.
class RecordingOpener final : public SystemOpener
{
public:
    explicit RecordingOpener(QList<QUrl> *opened)
        : m_opened(opened)
    { }
    bool open(const QUrl &file) override
    {
        m_opened->append(file);
        return true;
    }

private:
    QList<QUrl> *m_opened;
};
