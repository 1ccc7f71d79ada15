#include "store_walk.h"

StoreWalk::StoreWalk(QObject *parent)
    : QObject(parent)
{ }

StoreWalk::~StoreWalk() = default;

void StoreWalk::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

QCoro::Task<std::optional<StoreTree>> StoreWalk::run(QString path)
{
    Q_UNUSED(path);
    m_failure = QStringLiteral("TODO"); // replaced by the real walk
    co_return std::nullopt;
}
