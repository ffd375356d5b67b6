/*
 * Mounts a 16 MiB exFAT image through the FUSE driver in a temporary folder and takes it off again
 * when the object is destroyed. The constructor runs mount(), which checks for root, /dev/fuse,
 * the folder and the driver, then creates, formats and loop-mounts the image, and finally checks
 * the folder's file system type with statfs. The first step that fails stores its reason in
 * m_whyNot. External tools run through runTool, where every wait is bounded by kToolTimeoutMs. The
 * destructor unmounts only if a mount was tried and the card folder still looks mounted, and falls
 * back to a lazy unmount.
 */
#include "FuseExfatCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// No step may hang the test, whatever state the driver is in.
constexpr int kToolTimeoutMs = 30000;
constexpr long kFuseMagic = 0x65735546;

// Looks on PATH first, then in the listed system folders, so tools kept there are found even when
// PATH leaves those folders out.
QString findTool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) : found;
}

// Runs the tool to its end; on failure, why is set to what went wrong.
bool runTool(const QString& name, const QStringList& arguments, QString& why)
{
    const QString program = findTool(name);
    if (program.isEmpty()) {
        why = name + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    // Merging the channels makes readAll() below return the tool's error output together with its
    // normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        why = name + QStringLiteral(" could not be started");
        return false;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // After a time-out the process is killed and waited for again, so it has ended before the
        // QProcess goes out of scope.
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        why = name + QStringLiteral(" did not finish");
        return false;
    }
    // A crash counts as a failure, and so does any non-zero exit code; the merged output, trimmed,
    // becomes the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = name + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

} // namespace

// Compares the device of the card folder with that of its parent; a different device means
// something is mounted on the card folder.
bool FuseExfatCard::mountedAtPath() const
{
    struct stat card {};
    struct stat above {};
    return ::stat(QFile::encodeName(path()).constData(), &card) != 0
        || ::stat(QFile::encodeName(m_dir.path()).constData(), &above) != 0 || card.st_dev != above.st_dev;
}

FuseExfatCard::FuseExfatCard()
{
    // Only a failure leaves text in m_whyNot, so the prefix is added only then and whyNot() stays
    // empty after a successful mount.
    m_ready = mount();
    if (!m_whyNot.isEmpty())
        m_whyNot.prepend(QStringLiteral("no exFAT card through FUSE: "));
}

bool FuseExfatCard::mount()
{
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting needs root");
        return false;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_whyNot = QStringLiteral("/dev/fuse is missing");
        return false;
    }
    // Creates the "card" folder that path() points into; this also fails if the temporary folder
    // was not created.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("card"))) {
        m_whyNot = QStringLiteral("no temporary folder");
        return false;
    }
    if (findTool(QStringLiteral("mount.exfat-fuse")).isEmpty()) {
        m_whyNot = QStringLiteral("the FUSE driver mount.exfat-fuse is not installed");
        return false;
    }
    const QString image = m_dir.filePath(QStringLiteral("card.img"));
    QFile imageFile(image);
    // Extends the empty file to 16 × 1024 × 1024 = 16777216 bytes, which mkfs.exfat then formats.
    if (!imageFile.open(QIODevice::WriteOnly) || !imageFile.resize(16 * 1024 * 1024)) {
        m_whyNot = QStringLiteral("no room for the image");
        return false;
    }
    imageFile.close();
    if (!runTool(QStringLiteral("mkfs.exfat"), {image}, m_whyNot))
        return false;
    // The driver wants a block device when it runs as root; mount sets up a
    // loop device and frees it again on unmount. Whatever a mount that failed
    // or hung left behind is taken off as well.
    m_needsUnmount = true;
    if (!runTool(QStringLiteral("mount"), {"-t", "exfat-fuse", "-o", "loop", image, path()}, m_whyNot))
        return false;
    struct statfs status {};
    // A folder that reports another type, or answers no statfs, fails here; m_needsUnmount is
    // already true, so the destructor still undoes a mount that took place.
    if (::statfs(QFile::encodeName(path()).constData(), &status) != 0 || status.f_type != kFuseMagic) {
        m_whyNot = QStringLiteral("the card is not served through FUSE");
        return false;
    }
    return true;
}

FuseExfatCard::~FuseExfatCard()
{
    // Nothing is done when mount() stopped before calling mount, or when the card folder is on the
    // same device as its parent.
    if (!m_needsUnmount || !mountedAtPath())
        return;
    QString why;
    // If a plain umount fails, a lazy unmount detaches the card anyway, and its result is ignored.
    if (!runTool(QStringLiteral("umount"), {path()}, why))
        runTool(QStringLiteral("umount"), {"--lazy", path()}, why);
}
