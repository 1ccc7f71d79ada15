#include "console.h"

#include "safe_name.h"

#include <cstdio>

void writeConsoleLine(const QString &line)
{
    // Lines carry store names and answers: nothing of theirs may reach the
    // terminal as an escape sequence or break the line in two.
    const std::string safe = names::escapeForConsole(line.toStdString()) + '\n';
    std::fwrite(safe.data(), 1, safe.size(), stdout);
    std::fflush(stdout);
}
