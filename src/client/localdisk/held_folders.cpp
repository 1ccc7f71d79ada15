#include "held_folders.h"

namespace {
QString parentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

QString lastOf(const QString &relative)
{
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}
} // namespace

HeldFolders::HeldFolders(LocalFolder top)
    : m_top(std::move(top))
{ }

void HeldFolders::addTop(const QString &name, const LocalFolder &parent, EntryId id)
{
    const QMutexLocker lock(&m_mutex);
    if (m_topParents.contains(name))
        return; // the first of two same-named items is the one reached by that name
    m_topParents.insert(name, parent);
    m_nodes[name].id = id;
}

void HeldFolders::expect(const QString &relative, EntryId id)
{
    const QMutexLocker lock(&m_mutex);
    m_nodes[relative].id = id;
}

LocalFolder HeldFolders::reach(const QString &relative, bool create)
{
    const QMutexLocker lock(&m_mutex);
    return reachLocked(relative, create);
}

LocalFolder HeldFolders::holderOf(const QString &relative, bool create)
{
    const QMutexLocker lock(&m_mutex);
    return holderLocked(relative, create);
}

QString HeldFolders::pathOf(const QString &relative) const
{
    const QMutexLocker lock(&m_mutex);
    if (m_top.isOpen() || m_topParents.isEmpty())
        return relative.isEmpty() ? m_top.path() : m_top.path() + QLatin1Char('/') + relative;
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return m_topParents.value(first).path() + QLatin1Char('/') + relative;
}

LocalFolder HeldFolders::holderLocked(const QString &relative, bool create)
{
    const QString parent = parentOf(relative);
    if (parent.isEmpty() && !m_top.isOpen()) {
        // A top-level item of a job of items picked in different places.
        const auto found = m_topParents.constFind(relative);
        return found != m_topParents.constEnd() ? *found : LocalFolder();
    }
    return reachLocked(parent, create);
}

LocalFolder HeldFolders::reachLocked(const QString &relative, bool create)
{
    if (relative.isEmpty())
        return m_top;
    EntryId expected;
    if (const auto found = m_nodes.find(relative); found != m_nodes.end()) {
        if (found->held.isOpen()) {
            m_used.splice(m_used.begin(), m_used, found->used);
            return found->held;
        }
        expected = found->id;
    }
    // (Reaching the parent may add to the map: nothing found above is used past it.)
    const LocalFolder parent = holderLocked(relative, create);
    const LocalFolder folder = parent.sub(lastOf(relative), create, expected);
    if (folder.isOpen())
        remember(relative, folder);
    return folder;
}

void HeldFolders::remember(const QString &relative, const LocalFolder &folder)
{
    Node &node = m_nodes[relative];
    if (!node.id.isKnown())
        node.id = folder.id(); // a folder the job made, or first met now: this one from now on
    node.held = folder;
    if (node.inUse) {
        m_used.splice(m_used.begin(), m_used, node.used);
        return;
    }
    m_used.push_front(relative);
    node.used = m_used.begin();
    node.inUse = true;
    if (++m_held <= heldAtMost)
        return;
    // The folder used longest ago is closed; its identity is kept.
    Node &oldest = m_nodes[m_used.back()];
    oldest.held = LocalFolder();
    oldest.inUse = false;
    m_used.pop_back();
    --m_held;
}
