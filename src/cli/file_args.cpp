#include "file_args.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace stepper::cli {

namespace {

QString standardOutputName() { return QCoreApplication::translate("Cli", "标准输出"); }
QString standardInputName() { return QCoreApplication::translate("Cli", "标准输入"); }

}  // namespace

bool isStandardStream(const QString& path) { return path == QLatin1String("-"); }

void holdClosedStandardStreams() {
#ifdef Q_OS_UNIX
    // Standard input gets a descriptor that only writes, the other two one
    // that only reads: every use fails with EBADF, as on a closed one.
    const struct {
        int fd;
        int flags;
    } streams[] = {{STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
    for (const auto& s : streams) {
        if (::fcntl(s.fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", s.flags | O_CLOEXEC);
        if (held >= 0 && held != s.fd) {
            ::dup2(held, s.fd);
            ::close(held);
        }
    }
#endif
}

std::variant<QByteArray, FileError> readInput(const QString& path) {
    if (!isStandardStream(path)) return readFile(path);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return FileError{
            standardInputName(), {}, QCoreApplication::translate("Cli", "无法读取：%1").arg(in.errorString())};
    // One byte past the limit, as for a file.
    const QByteArray data = in.read(kMaxFileBytes + 1);
    if (in.error() != QFileDevice::NoError)
        return FileError{
            standardInputName(), {}, QCoreApplication::translate("Cli", "无法读取：%1").arg(in.errorString())};
    if (data.size() > kMaxFileBytes)
        return FileError{standardInputName(),
                         {},
                         QCoreApplication::translate("Cli", "超过 %1 字节，不是工程文件").arg(kMaxFileBytes)};
    return data;
}

std::optional<FileError> refusedOutput(const QString& path) {
    if (path.isEmpty() || isStandardStream(path)) return std::nullopt;
    return refusedDestination(path);
}

std::optional<FileError> writeOutput(const QString& path, const QByteArray& data) {
    if (!path.isEmpty() && !isStandardStream(path)) return writeFileAtomically(path, data);
#ifdef Q_OS_UNIX
    // Straight to the descriptor, each error seen as it happens: a full
    // device, a closed descriptor, a pipe whose reader has gone (SIGPIPE is
    // ignored, so that shows as EPIPE).
    std::fflush(stdout);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return FileError{
                standardOutputName(),
                {},
                QCoreApplication::translate("Cli", "写入失败：%1").arg(qt_error_string(n < 0 ? errno : EIO))};
        written += n;
    }
    return std::nullopt;
#else
    if (std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout) != std::size_t(data.size()) ||
        std::fflush(stdout) != 0)
        return FileError{standardOutputName(), {}, QCoreApplication::translate("Cli", "写入失败")};
    return std::nullopt;
#endif
}

}  // namespace stepper::cli
