#include "PictureStore.h"

#include "PreparingBudget.h"

#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <malloc.h>
#include <map>
#include <sys/stat.h>

namespace {

// How many entries beyond the current one are prepared, per worker thread.
constexpr int kAheadPerThread = 2;

// Big picture buffers go back to the system when freed, instead of staying
// in the allocator's heaps of whichever worker thread used them last.
void returnFreedPictureMemory()
{
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        return true;
    }();
    Q_UNUSED(once);
}

// The largest width a run with this plan draws.
double widestOf(const ShrinkPlan& plan)
{
    return plan.limit ? std::max<double>(plan.userWidth, plan.limit->startWidth) : plan.userWidth;
}

} // namespace

// A file's decode and what was drawn of it, by scaled size.
struct PictureStore::Entry {
    FileStamp stamp;
    DecodedPicture decoded;
    bool onlyDrawn = false; // the decode was let go; only the drawn sizes are there
    std::map<std::pair<qint64, qint64>, QImage> drawn;
    std::vector<QImage> encoded;

    ~Entry()
    {
        for (const QImage& picture : encoded)
            forgetEncoding(picture);
    }

    QImage draw(float width)
    {
        const QSize full = decoded.fullSize;
        const ScaledSize size = previewSize(width, full.width(), full.height());
        const auto it = drawn.find({size.width, size.height});
        if (it != drawn.end())
            return it->second;
        return drawn[{size.width, size.height}] = CreateThumbnail(decoded.image, size.width, size.height);
    }

    bool canDraw(float width) const
    {
        const QSize full = decoded.fullSize;
        const ScaledSize size = previewSize(width, full.width(), full.height());
        if (drawn.count({size.width, size.height}) > 0)
            return true;
        return !onlyDrawn && (decoded.image.size() == full || decoded.image.width() >= width);
    }
};

FileStamp stampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return {path};
    return {path, qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

PictureStore::PictureStore()
{
    returnFreedPictureMemory();
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

PictureStore::~PictureStore()
{
    endRun();
    m_pool.waitForDone();
}

Preview PictureStore::preview(const QString& path, float width)
{
    const FileStamp stamp = stampOf(path);
    if (const EntryPtr prepared = preparedFor(path, stamp); prepared && prepared->canDraw(width))
        return {prepared->decoded.image, prepared->draw(width)};
    if (!(m_last && stamp.valid() && m_last->stamp == stamp && m_last->canDraw(width))) {
        auto entry = std::make_shared<Entry>();
        entry->stamp = stamp;
        entry->decoded = DecodePicture(path, width);
        m_last = entry;
    }
    // Only the latest drawing is kept: a slider drag draws a new size each time.
    QImage scaled = m_last->draw(width);
    const auto key = std::make_pair(qint64(scaled.width()), qint64(scaled.height()));
    for (auto it = m_last->drawn.begin(); it != m_last->drawn.end();)
        it = it->first == key ? std::next(it) : m_last->drawn.erase(it);
    return {m_last->decoded.image, scaled};
}

void PictureStore::beginRun(const QStringList& paths, const ShrinkPlan& plan)
{
    endRun();
    m_paths = paths;
    m_plan = plan;
    m_ahead.assign(paths.size(), QFuture<EntryPtr>());
    m_budget = std::make_shared<PreparingBudget>();
    scheduleFrom(0);
}

void PictureStore::reachEntry(int index)
{
    for (int i = std::max(0, m_current); i < index && i < int(m_ahead.size()); ++i)
        m_ahead[i] = QFuture<EntryPtr>();
    m_current = index;
    scheduleFrom(index);
}

void PictureStore::endRun()
{
    for (QFuture<EntryPtr>& future : m_ahead)
        future.cancel();
    m_ahead.clear();
    m_paths.clear();
    m_current = -1;
}

void PictureStore::scheduleFrom(int index)
{
    const int end = std::min<int>(int(m_ahead.size()), index + 1 + kAheadPerThread * m_pool.maxThreadCount());
    for (int i = std::max(0, index); i < end; ++i) {
        if (!m_ahead[i].isValid())
            m_ahead[i] = QtConcurrent::run(&m_pool, &PictureStore::prepare, m_paths.at(i), m_plan, m_budget, m_budget->ticket());
    }
}

PictureStore::EntryPtr PictureStore::preparedFor(const QString& path, const FileStamp& stamp)
{
    if (m_current < 0 || m_current >= int(m_ahead.size()) || m_paths.at(m_current) != path)
        return nullptr;
    QFuture<EntryPtr>& future = m_ahead[m_current];
    if (!future.isValid() || future.isCanceled())
        return nullptr;
    const EntryPtr entry = future.result();
    return entry && stamp.valid() && entry->stamp == stamp ? entry : nullptr;
}

// Runs on a worker thread: decodes the picture and draws and encodes it at
// each width the run will write, stopping where the written size would fit
// the limit, as the run itself does. Then only the drawn versions are kept,
// the widest standing in for the decode. Any failure leaves the work to the
// GUI thread, which then meets the error at the step where it belongs.
PictureStore::EntryPtr PictureStore::prepare(const QString& path, const ShrinkPlan& plan,
                                             std::shared_ptr<PreparingBudget> budget, quint64 ticket)
{
    const BudgetShare share(*budget, ticket, preparingBytes(path, widestOf(plan)));
    try {
        auto entry = std::make_shared<Entry>();
        entry->stamp = stampOf(path);
        entry->decoded = DecodePicture(path, widestOf(plan));
        const QByteArray format = encoderForPath(path);

        auto drawAndEncode = [&](float width) {
            const QImage drawn = entry->draw(width);
            if (format.isEmpty() || drawn.isNull())
                return qint64(0);
            const QByteArray bytes = EncodePicture(drawn, format);
            rememberEncoding(drawn, format, bytes);
            entry->encoded.push_back(drawn);
            return qint64(bytes.size());
        };

        const qint64 written = drawAndEncode(plan.userWidth);
        if (plan.limit) {
            float width = plan.limit->startWidth;
            entry->draw(width);
            if (!fitsLimit(written, plan.limit->limitKb)) {
                qint64 size = 0;
                do {
                    width = nextPassWidth(width);
                    size = drawAndEncode(width);
                } while (!fitsLimit(size, plan.limit->limitKb) && !isLastPass(width));
            }
        }
        auto widest = std::max_element(entry->drawn.begin(), entry->drawn.end(), [](const auto& a, const auto& b) {
            return a.second.width() < b.second.width();
        });
        entry->decoded.image = widest->second;
        entry->onlyDrawn = true;
        return entry;
    } catch (...) {
        return nullptr;
    }
}
