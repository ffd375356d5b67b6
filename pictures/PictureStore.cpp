#include "PictureStore.h"

#include "PreparingBudget.h"
#include "ShownPicture.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
// How many entries beyond the current one are prepared, per worker thread.
constexpr int kAheadPerThread = 2;
} // namespace

PictureStore::PictureStore(WaitFor waitFor) : m_waitFor(std::move(waitFor))
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_own.setMaxThreadCount(1);
    m_passes.setMaxThreadCount(m_pool.maxThreadCount());
}

PictureStore::~PictureStore()
{
    endRun();
    m_pool.waitForDone();
    m_own.waitForDone();
}

// Runs the work on the store's own thread and returns its result, or throws
// its error, once it is done. While it runs, the caller's wait function has
// the GUI thread.
template <typename Work>
auto PictureStore::onOwnThread(Work work)
{
    auto future = QtConcurrent::run(&m_own, [work]() { return outcomeOf(work); });
    if (m_waitFor)
        m_waitFor(QFuture<void>(future));
    future.waitForFinished();
    return future.takeResult().take();
}

Preview PictureStore::preview(const QString& path, float width, const std::function<void()>& beforeDrawing)
{
    // The current entry of a run is drawn from its file as the entry began.
    const FileStamp stamp = isCurrent(path) ? m_currentStamp : stampOf(path);
    if (const PictureEntryPtr prepared = preparedFor(path, stamp); prepared && prepared->canDraw(width)) {
        const QImage scaled = prepared->draw(width);
        prepared->passTo(width);
        return {prepared->decoded.image, scaled};
    }
    // In a run, the current picture is decoded at the scale its preparation
    // takes, so that it comes out the same whether it was prepared or not.
    const double decodeWidth = isCurrent(path) ? std::max<double>(width, widestOf(m_plan)) : width;
    // Held here: a preview inside the waits below may replace m_last.
    PictureEntryPtr entry = m_last;
    // A run's entry is decoded once for every width it draws: the file may
    // be replaced by the entry's own output meanwhile.
    if (!(entry && stamp.valid() && entry->stamp == stamp && entry->canDraw(width) &&
          entry->canDraw(float(decodeWidth)))) {
        m_last.reset(); // its pictures go before the next decode comes
        entry.reset();
        auto decoded = onOwnThread([path, decodeWidth] { return DecodePicture(path, decodeWidth); });
        entry = std::make_shared<PictureEntry>();
        entry->stamp = stamp;
        entry->decoded = std::move(decoded);
        m_last = entry;
    }
    // Only the latest drawing is kept: a slider drag draws a new size each time.
    entry->keepOnly(width);
    if (const QImage* known = entry->find(width))
        return {entry->decoded.image, *known};
    if (beforeDrawing)
        beforeDrawing();
    const DecodedPicture decoded = entry->decoded;
    const QImage scaled = onOwnThread([decoded, width] { return PictureEntry::render(decoded, width); });
    entry->keep(width, scaled);
    return {entry->decoded.image, scaled};
}

void PictureStore::save(const QImage picture, const QString& path)
{
    const QByteArray format = encoderForPath(path);
    if (format.isEmpty() || picture.isNull()) {
        SavePicture(picture, path);
        return;
    }
    // Held here: the run may move on while the wait function has the GUI thread.
    const PictureEntryPtr prepared = currentPrepared();
    if (const QByteArray* ahead = prepared ? prepared->encodingOf(picture, format) : nullptr) {
        WritePicture(*ahead, path);
        return;
    }
    WritePicture(onOwnThread([picture, format] { return EncodePicture(picture, format); }), path);
}

QImage PictureStore::decodeForDisplay(const QString& path, const QSize& screen)
{
    return onOwnThread([path, screen] { return LoadForShowing(path, screen); });
}

void PictureStore::beginRun(const QStringList& paths, const ShrinkPlan& plan)
{
    endRun();
    m_paths = paths;
    m_plan = plan;
    m_ahead.assign(paths.size(), {});
    m_budget = std::make_shared<PreparingBudget>();
    scheduleFrom(0);
}

void PictureStore::reachEntry(int index)
{
    for (int i = std::max(0, m_current); i < index && i < int(m_ahead.size()); ++i)
        m_ahead[i] = {};
    m_current = index;
    m_currentStamp = index >= 0 && index < int(m_paths.size()) ? stampOf(m_paths.at(index)) : FileStamp();
    scheduleFrom(index);
}

void PictureStore::endRun()
{
    // Workers waiting for their turn give up first: a cancelled picture that
    // never takes its turn then holds up nobody.
    if (m_budget)
        m_budget->close();
    for (auto& future : m_ahead)
        future.cancel();
    m_ahead.clear();
    m_paths.clear();
    m_current = -1;
    m_currentStamp = {};
}

qint64 PictureStore::preparedBytes() const
{
    return m_budget ? m_budget->taken() : 0;
}

void PictureStore::scheduleFrom(int index)
{
    const int end = std::min<int>(int(m_ahead.size()), index + 1 + kAheadPerThread * m_pool.maxThreadCount());
    for (int i = std::max(0, index); i < end; ++i) {
        if (!m_ahead[i].isValid())
            m_ahead[i] = QtConcurrent::run(&m_pool, &prepareAhead, m_paths.at(i), m_plan, m_budget, m_budget->ticket(),
                                         &m_passes);
    }
}

bool PictureStore::isCurrent(const QString& path) const
{
    return m_current >= 0 && m_current < int(m_paths.size()) && m_paths.at(m_current) == path;
}

PictureEntryPtr PictureStore::currentPrepared() const
{
    if (m_current < 0 || m_current >= int(m_ahead.size()))
        return nullptr;
    const auto& future = m_ahead[m_current];
    if (!future.isValid() || !future.isFinished() || future.resultCount() == 0)
        return nullptr;
    return future.result().valueOr(nullptr);
}

// The current entry's picture as prepared ahead, once its worker is done;
// null when it wasn't prepared, failed (the GUI thread then meets the error
// at its own step) or its file has changed since.
PictureEntryPtr PictureStore::preparedFor(const QString& path, const FileStamp& stamp)
{
    if (!isCurrent(path))
        return nullptr;
    // A copy: the run may move on while the wait function has the GUI thread.
    auto future = m_ahead[m_current];
    if (!future.isValid() || future.isCanceled())
        return nullptr;
    if (m_waitFor)
        m_waitFor(QFuture<void>(future));
    future.waitForFinished();
    if (future.isCanceled() || future.resultCount() == 0)
        return nullptr;
    const PictureEntryPtr entry = future.result().valueOr(nullptr);
    return entry && stamp.valid() && entry->stamp == stamp ? entry : nullptr;
}
