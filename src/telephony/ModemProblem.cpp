/*
 * Works out why a serial port could not be opened and builds the Chinese messages about the modem.
 * The cause found by diagnoseOpen selects the sentence in openFailedText, which looks up the
 * port's group when rights are missing. Nothing is kept between calls, so a diagnosis reflects the
 * file system at that moment, which may have changed since the open failed.
 */
#include "telephony/ModemProblem.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModemProblem {

namespace {

QString userName() {
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    // Without a passwd entry the shell fills in the name when the command is run.
    return QStringLiteral("$USER");
}

} // namespace

QString portGroup(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a port yields the group of the device node itself.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (const group* g = getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString();
}

OpenFailure diagnoseOpen(const QString& path, QSerialPort::SerialPortError error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // EACCES here means a directory on the way cannot be searched, so the port may well exist;
    // other stat errors count as absent.
    if (::stat(name.constData(), &st) != 0)
        return errno == EACCES ? OpenFailure::Permission : OpenFailure::Absent;
    if (error == QSerialPort::DeviceNotFoundError)
        return OpenFailure::Absent;
    // With the effective ids, as open() itself checks.
    if (::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
        return OpenFailure::Permission;
    // Must come after the access check: with read and write rights established, even a
    // PermissionError points to another holder of the port. Tested earlier, missing rights would
    // be reported as a busy port.
    if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError ||
        error == QSerialPort::ResourceError)
        return OpenFailure::Busy;
    return OpenFailure::Other;
}

QString openFailedText(const QString& path, OpenFailure failure, const QString& systemText) {
    switch (failure) {
    case OpenFailure::Absent:
        return QStringLiteral("找不到Modem端口 %1，请检查Modem是否已插好。Modem插好后Velmora会自动连接。")
            .arg(path);
    case OpenFailure::Permission: {
        const QString group = portGroup(path);
        // Joining root would grant far more than this port, so no command is offered for that
        // group, nor when the group has no name.
        if (group.isEmpty() || group == u"root")
            return QStringLiteral(
                       "无法打开Modem端口 %1：当前用户没有读写这个端口的权限，请让系统管理员给予权限。")
                .arg(path);
        // The three-argument arg() replaces all markers in one pass: %2 is filled in twice, and a
        // percent sign in the path is not taken for a marker.
        return QStringLiteral("无法打开Modem端口 %1：当前用户没有读写这个端口的权限。这个端口属于用户组“%2”，"
                              "请把当前用户加入该组（命令：sudo usermod -aG %2 %3），然后注销并重新登录。")
            .arg(path, group, userName());
    }
    case OpenFailure::Busy:
        return QStringLiteral("无法打开Modem端口 %1：端口正被另一个程序占用（例如 ModemManager）。"
                              "请关闭该程序或让它不再使用这个Modem，Velmora会自动重试。")
            .arg(path);
    case OpenFailure::Other:
        break;
    }
    // No specific advice fits here, so the caller's systemText is passed on.
    return QStringLiteral("无法打开Modem端口 %1：%2").arg(path, systemText);
}

QString notAnsweringText(const QString& path) {
    return QStringLiteral("端口 %1 上的Modem没有应答，请检查Modem的电源和连线。Velmora会自动重试。")
        .arg(path);
}

QString lostText(const QString& path) {
    return QStringLiteral("端口 %1 上的Modem已断开。Modem重新插好后Velmora会自动连接。").arg(path);
}

QString otherDeviceText(const QString& path) {
    return QStringLiteral("端口 %1 上现在是另一台设备，不是原来的Modem，Velmora没有向它发送设置命令。"
                          "请插回原来的Modem。")
        .arg(path);
}

QString backText(const QString& path) {
    return QStringLiteral("端口 %1 上的Modem已重新连接，可以正常使用了。").arg(path);
}

QString noCallerIdText(const QString& path) {
    return QStringLiteral(
               "端口 %1 上的Modem不接受任何打开来电显示的命令，这台Modem无法显示来电号码（拨号仍可使用）。")
        .arg(path);
}

QString dialFailedText(const QString& path, DialFailure failure) {
    QString why;
    switch (failure) {
    case DialFailure::NotConnected:
        why = QStringLiteral("Modem未连接");
        break;
    case DialFailure::NotReady:
        why = QStringLiteral("Modem还在初始化，请稍后再拨");
        break;
    case DialFailure::BadNumber:
        why = QStringLiteral("号码中有Modem不能拨的字符");
        break;
    case DialFailure::Refused:
        why = QStringLiteral("Modem拒绝了拨号命令");
        break;
    case DialFailure::NoResponse:
        why = QStringLiteral("Modem对拨号命令没有回应");
        break;
    }
    return QStringLiteral("无法通过端口 %1 上的Modem拨号：%2。").arg(path, why);
}

} // namespace ModemProblem
