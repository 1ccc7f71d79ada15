#pragma once

#include <QUrl>

/// Hands a local file to the system's default program for its type. Tests
/// put one in that records what it was given and starts nothing.
class SystemOpener
{
public:
    virtual ~SystemOpener() = default;
    virtual bool open(const QUrl &file) = 0;
};
