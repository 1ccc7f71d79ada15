#pragma once

#include <QString>

/// How the transfers panel writes sizes, speeds and times: three significant
/// digits, a point whatever the locale, 1024-based units.
namespace TransferTexts {
/// "512 B", "12.4 MB", "1.02 GB".
QString bytes(qint64 count);
/// "0.41 / 1.20 GB": both in the total's unit and with its decimals, what
/// has moved rounded down.
QString amount(qint64 done, qint64 total);
/// "12.4 MB / 1.02 GB"; only the bytes so far when the total is unknown (< 0).
QString progress(qint64 done, qint64 total);
/// "%42" (the Turkish order); empty when the total is unknown.
QString percent(qint64 done, qint64 total);
/// "3.21 MB/sn"; empty when nothing is known yet (< 0).
QString speed(double bytesPerSecond);
/// "12 sn kaldı", "3 dk 5 sn kaldı", "1 sa 2 dk kaldı"; empty when unknown (< 0).
QString timeLeft(qint64 seconds);
/// A running transfer's line: "12.4 MB / 1.02 GB  ·  %1  ·  3.21 MB/sn  ·  12 sn kaldı",
/// what is not known yet left out.
QString running(qint64 done, qint64 total, double bytesPerSecond, qint64 secondsLeft);
/// A job's progress: "37 / 340 dosya, 0.41 / 1.20 GB" (files ended of all).
QString jobProgress(int filesEnded, int filesTotal, qint64 bytesDone, qint64 bytesTotal);
/// How a job ended: "Tamamlandı", "2 dosya yüklenemedi", "3 dosya iptal
/// edildi", "İptal edildi, 2 dosya indirilemedi".
QString jobEnd(bool isUpload, int failed, int cancelled, bool jobCancelled);
} // namespace TransferTexts
