#include "folder_plan.h"

#include "free_name.h"
#include "transfer_texts.h"
#include "visible_name.h"

#include <QSet>

#include <algorithm>

namespace {
// Enough to see what kind of names they are; the rest only counted.
constexpr int unusableShown = 8;
} // namespace

qint64 FolderPlan::bytes() const
{
    qint64 total = 0;
    for (const File &file : files)
        total += file.size;
    return total;
}

int FolderPlan::conflicts() const
{
    return int(std::count_if(files.begin(), files.end(), [](const File &file) { return file.conflict; }));
}

void FolderPlan::dropConflicts()
{
    skipped += int(files.removeIf([](const File &file) { return file.conflict; }));
}

QString FolderPlan::File::targetName() const
{
    return keptAs.isEmpty() ? FolderPlanTexts::lastPart(relative) : keptAs;
}

void FolderPlan::findFreeNames(const std::function<bool(const QString &folder, const QString &name)> &takenThere)
{
    using namespace FolderPlanTexts;
    QSet<QString> written; // every relative path the plan makes or writes
    for (const Folder &folder : std::as_const(folders))
        written.insert(folder.relative);
    for (const File &file : std::as_const(files))
        written.insert(file.relative);
    for (File &file : files) {
        if (!file.conflict)
            continue;
        const QString folder = parentPart(file.relative);
        const auto inFolder = [&folder](const QString &name) {
            return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        };
        file.freeName = nextFreeName(lastPart(file.relative), [&](const QString &name) {
            return written.contains(inFolder(name)) || takenThere(folder, name);
        });
        written.insert(inFolder(file.freeName));
    }
}

void FolderPlan::keepBoth()
{
    for (File &file : files) {
        if (!file.conflict)
            continue;
        file.keptAs = file.freeName;
        file.conflict = false;
    }
}

namespace FolderPlanTexts {

QString describe(const FolderPlan &plan)
{
    QString text = QStringLiteral("%1: %2 klasör, %3 dosya, %4 %5.")
                       .arg(visibleName(plan.name))
                       .arg(plan.folders.size())
                       .arg(plan.files.size())
                       .arg(TransferTexts::bytes(plan.bytes()),
                           plan.isUpload ? QStringLiteral("yüklenecek") : QStringLiteral("indirilecek"));
    if (const int conflicts = plan.conflicts(); conflicts > 0)
        text += QStringLiteral("\n\n%1 dosya zaten var.").arg(conflicts);
    if (!plan.unusable.isEmpty()) {
        text += QStringLiteral("\n\n%1 öğe aktarılmayacak:").arg(plan.unusable.size());
        const qsizetype shown = std::min<qsizetype>(plan.unusable.size(), unusableShown);
        for (qsizetype i = 0; i < shown; ++i) {
            const FolderPlan::Unusable &item = plan.unusable.at(i);
            text += QLatin1Char('\n') + shortenedName(item.relative)
                + (item.isLink ? QStringLiteral(" (bağlantı)") : QStringLiteral(" (ad kullanılamaz)"));
        }
        if (plan.unusable.size() > shown)
            text += QStringLiteral("\n… ve %1 tane daha").arg(plan.unusable.size() - shown);
    }
    return text;
}

QString summary(bool isUpload, int done, int failed, int cancelled, int skipped)
{
    QString text = (isUpload ? QStringLiteral("%1 dosya yüklendi") : QStringLiteral("%1 dosya indirildi")).arg(done);
    if (failed > 0)
        text += (isUpload ? QStringLiteral(", %1 dosya yüklenemedi") : QStringLiteral(", %1 dosya indirilemedi"))
                    .arg(failed);
    if (cancelled > 0)
        text += QStringLiteral(", %1 dosya iptal edildi").arg(cancelled);
    if (skipped > 0)
        text += QStringLiteral(", %1 dosya zaten vardı, atlandı").arg(skipped);
    return text + QLatin1Char('.');
}

QString itemsName(int count)
{
    return QStringLiteral("%1 öğe").arg(count);
}

QString lastPart(const QString &relative)
{
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPart(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace FolderPlanTexts
