/*
 * Lays the lines out as a PDF in a temporary file and submits that file to CUPS under the job's
 * name. The destination list is read once at the start, and both the choice of printer and the
 * state checks work from that snapshot. A failure returns queued false with the reason, while a
 * stopped printer still gets the job and the user a remark.
 */
#include "gui/PrintQueue.h"

#include <QDir>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextDocument>

#include <cups/cups.h>

namespace {

// The CUPS printer states (RFC 8011 printer-state).
constexpr const char* kStopped = "5";

class Destinations {
public:
    Destinations() : count_(cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_)) {}
    ~Destinations() { cupsFreeDests(count_, dests_); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    int count() const { return count_; }
    // The user's or the system's default, else the only printer there is.
    cups_dest_t* chosen() const {
        // The result points into dests_, so it is valid only while this object lives.
        if (cups_dest_t* fallback = cupsGetDest(nullptr, nullptr, count_, dests_))
            return fallback;
        return count_ == 1 ? dests_ : nullptr;
    }

private:
    // Must stay declared before count_: members are initialised in this order, and count_'s
    // initialiser has cupsGetDests2 fill dests_. The other way round, this nullptr would overwrite
    // the list.
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

// An option the destination lacks gives a null string, which matches neither "false" nor "5", so
// the checks in printLines let it pass.
QString option(const cups_dest_t& dest, const char* name) {
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

QString printerName(const cups_dest_t& dest) {
    return QString::fromUtf8(dest.name);
}

} // namespace

namespace PrintQueue {

Outcome printLines(const QStringList& lines, const QString& jobName) {
    const Destinations destinations;
    const cups_dest_t* dest = destinations.chosen();
    if (!dest) {
        if (destinations.count() == 0)
            return {false, QStringLiteral("没有可用的打印机")};
        return {false, QStringLiteral("没有设置默认打印机：请在系统的打印机设置中选一台作为默认打印机，再打印。")};
    }
    const QString name = printerName(*dest);
    if (option(*dest, "printer-is-accepting-jobs") == u"false")
        return {false, QStringLiteral("打印机“%1”拒绝接收打印任务，列表没有打印。").arg(name)};

    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/velmora-print-XXXXXX.pdf"));
    if (!pdf.open())
        return {false, QStringLiteral("无法准备打印文件：%1").arg(pdf.errorString())};
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(jobName);
        writer.setCreator(QStringLiteral("Velmora"));
        QTextDocument document;
        document.setPlainText(lines.join(u'\n'));
        document.print(&writer);
    }
    pdf.flush();
    // CUPS reads the file by name, hence the flush before; pdf removes it only when this function
    // returns.
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, QFile::encodeName(pdf.fileName()).constData(),
                                   jobName.toUtf8().constData(), 0, nullptr);
    if (job == 0)
        return {false, QStringLiteral("无法打印到打印机“%1”：%2").arg(name, QString::fromUtf8(cupsLastErrorString()))};
    if (option(*dest, "printer-state") == QLatin1String(kStopped))
        return {true, QStringLiteral("列表已交给打印机“%1”，但这台打印机已暂停：恢复打印机后才会打印。").arg(name)};
    return {true, QString()};
}

} // namespace PrintQueue
