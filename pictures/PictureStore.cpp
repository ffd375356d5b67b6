#include "PictureStore.h"

#include "Application.h"
#include "FileOps.h"
#include "PreparingBudget.h"

#include <QFutureWatcher>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>

namespace {

// How many entries beyond the current one are prepared, per worker thread.
constexpr int kAheadPerThread = 2;

// The largest width a run with this plan draws.
double widestOf(const ShrinkPlan& plan)
{
    return plan.limit ? std::max<double>(plan.userWidth, plan.limit->startWidth) : plan.userWidth;
}

qint64 drawnBytes(const ScaledSize& size)
{
    return qint64(size.width) * size.height * 4;
}

// What preparing the picture for the plan takes before any pass of a size
// limit: its decode, the user's width drawn and an encoding of at most the
// same size, the limit's start width drawn, and the copies that drawing and
// encoding make for a moment. Each pass then asks for more as it comes.
qint64 firstBytes(const PictureHeader& header, const ShrinkPlan& plan)
{
    const QSize shown = header.shown;
    const qint64 decode = preparingBytes(header, widestOf(plan));
    if (!shown.isValid())
        return decode;
    const ScaledSize user = previewSize(plan.userWidth, shown.width(), shown.height());
    const qint64 userBytes = drawnBytes(user);
    qint64 startBytes = 0;
    if (plan.limit) {
        const ScaledSize start = previewSize(plan.limit->startWidth, shown.width(), shown.height());
        if (start.width != user.width || start.height != user.height)
            startBytes = drawnBytes(start);
    }
    return decode + 2 * userBytes + startBytes + std::max(userBytes, startBytes);
}

} // namespace

// A file's decode and what was drawn of it, by scaled size.
struct PictureStore::Entry {
    using Size = std::pair<qint64, qint64>;

    // A picture prepared ahead: what it holds of the budget. First, so that
    // it is given back only once the pictures below are gone.
    std::unique_ptr<BudgetShare> share;
    FileStamp stamp;
    DecodedPicture decoded;
    bool onlyDrawn = false; // the decode was let go; only the drawn sizes are there
    std::map<Size, QImage> drawn;
    std::vector<Size> order; // the drawn sizes, in the order they were drawn
    QByteArray format; // what the sizes below are encoded as
    std::map<Size, QByteArray> encoded; // the sizes encoded ahead: the file's bytes

    static Size sizeFor(const DecodedPicture& decoded, float width)
    {
        const QSize full = decoded.fullSize;
        const ScaledSize size = previewSize(width, full.width(), full.height());
        return {size.width, size.height};
    }

    // The decode drawn at the width; touches no entry, so any thread may do it.
    static QImage render(const DecodedPicture& decoded, float width)
    {
        const Size size = sizeFor(decoded, width);
        return CreateThumbnail(decoded.image, size.first, size.second);
    }

    const QImage* find(float width) const
    {
        const auto it = drawn.find(sizeFor(decoded, width));
        return it == drawn.end() ? nullptr : &it->second;
    }

    void keep(float width, const QImage& picture)
    {
        const Size size = sizeFor(decoded, width);
        if (drawn.count(size) == 0)
            order.push_back(size);
        drawn[size] = picture;
    }

    QImage draw(float width)
    {
        if (const QImage* known = find(width))
            return *known;
        const QImage picture = render(decoded, width);
        keep(width, picture);
        return picture;
    }

    bool canDraw(float width) const
    {
        if (find(width))
            return true;
        const QSize full = decoded.fullSize;
        return !onlyDrawn && (decoded.image.size() == full || decoded.image.width() >= width);
    }

    // The encoding made ahead of this very picture in the format, if any.
    const QByteArray* encodingOf(const QImage& picture, const QByteArray& inFormat) const
    {
        const Size size{picture.width(), picture.height()};
        const auto it = encoded.find(size);
        const auto shown = drawn.find(size);
        // The drawn picture's data, unchanged: a picture changed since has another key.
        if (inFormat != format || it == encoded.end() || shown == drawn.end() ||
            shown->second.cacheKey() != picture.cacheKey())
            return nullptr;
        return &it->second;
    }

    // What was drawn at the width goes again.
    void forget(float width)
    {
        const Size size = sizeFor(decoded, width);
        encoded.erase(size);
        drawn.erase(size);
        order.erase(std::remove(order.begin(), order.end(), size), order.end());
    }

    // The width drawn and, in the format, encoded; the encoding's size.
    qint64 encode(float width)
    {
        const QImage picture = draw(width);
        if (format.isEmpty() || picture.isNull())
            return 0;
        QByteArray& bytes = encoded[sizeFor(decoded, width)];
        if (bytes.isNull())
            bytes = EncodePicture(picture, format);
        return bytes.size();
    }

    qint64 heldBytes() const
    {
        qint64 bytes = 0;
        for (const auto& [size, picture] : drawn)
            bytes += picture.sizeInBytes();
        for (const auto& [size, encoding] : encoded)
            bytes += encoding.size();
        return bytes;
    }

    // The run has gone on to the size drawn for the width: the sizes drawn
    // before it are not asked for again, except the first, the user's width,
    // which the run comes back to.
    void passTo(float width)
    {
        const auto at = std::find(order.begin(), order.end(), sizeFor(decoded, width));
        if (at == order.end() || at == order.begin())
            return;
        for (auto it = order.begin() + 1; it != at; ++it) {
            if (*it == order.front())
                continue;
            encoded.erase(*it);
            drawn.erase(*it);
        }
        order.erase(order.begin() + 1, at);
        if (share)
            share->shrinkTo(heldBytes());
    }
};

FileStamp stampOf(const QString& path)
{
    const auto status = StatFile(path);
    if (!status)
        return {path};
    return {path, status->size, status->modifiedNs};
}

PictureStore::PictureStore()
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

// Waits for the work while handling the window's events: a close meanwhile
// throws the stop signal, and the work's result is dropped.
template <typename T>
void PictureStore::await(const QFuture<T>& future)
{
    if (future.isFinished())
        return;
    QFutureWatcher<T> watcher; // its report of the end wakes the wait
    watcher.setFuture(future);
    while (!future.isFinished()) {
        if (onWaiting)
            onWaiting();
        Application::WaitForMessages();
    }
}

// Runs the work on the store's own thread and returns its result, or throws
// its error, once it is done.
template <typename Work>
auto PictureStore::onOwnThread(Work work)
{
    using Result = decltype(work());
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(&m_own, [work]() {
        Outcome outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    await(future);
    Outcome outcome = future.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

Preview PictureStore::preview(const QString& path, float width)
{
    const FileStamp stamp = stampOf(path);
    if (const EntryPtr prepared = preparedFor(path, stamp); prepared && prepared->canDraw(width)) {
        const QImage scaled = prepared->draw(width);
        prepared->passTo(width);
        return {prepared->decoded.image, scaled};
    }
    // In a run, the current picture is decoded at the scale its preparation
    // takes, so that it comes out the same whether it was prepared or not.
    const double decodeWidth = isCurrent(path) ? std::max<double>(width, widestOf(m_plan)) : width;
    // Held here: a preview inside the waits below may replace m_last.
    EntryPtr entry = m_last;
    if (!(entry && stamp.valid() && entry->stamp == stamp && entry->canDraw(width))) {
        entry = std::make_shared<Entry>();
        entry->stamp = stamp;
        entry->decoded = onOwnThread([path, decodeWidth] { return DecodePicture(path, decodeWidth); });
        m_last = entry;
    }
    QImage scaled;
    if (const QImage* known = entry->find(width)) {
        scaled = *known;
    } else {
        const DecodedPicture decoded = entry->decoded;
        scaled = onOwnThread([decoded, width] { return Entry::render(decoded, width); });
        entry->keep(width, scaled);
    }
    // Only the latest drawing is kept: a slider drag draws a new size each time.
    const auto key = Entry::sizeFor(entry->decoded, width);
    for (auto it = entry->drawn.begin(); it != entry->drawn.end();)
        it = it->first == key ? std::next(it) : entry->drawn.erase(it);
    entry->order.assign(1, key);
    return {entry->decoded.image, scaled};
}

void PictureStore::save(const QImage picture, const QString& path)
{
    const QByteArray format = encoderForPath(path);
    if (format.isEmpty() || picture.isNull()) {
        SavePicture(picture, path);
        return;
    }
    // Held here: the run may move on while events are handled.
    const EntryPtr prepared = currentPrepared();
    if (const QByteArray* ahead = prepared ? prepared->encodingOf(picture, format) : nullptr) {
        WritePicture(*ahead, path);
        return;
    }
    WritePicture(onOwnThread([picture, format] { return EncodePicture(picture, format); }), path);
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
    // Workers waiting for their turn give up first: a cancelled picture that
    // never takes its turn then holds up nobody.
    if (m_budget)
        m_budget->close();
    for (QFuture<EntryPtr>& future : m_ahead)
        future.cancel();
    m_ahead.clear();
    m_paths.clear();
    m_current = -1;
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
            m_ahead[i] = QtConcurrent::run(&m_pool, &PictureStore::prepare, m_paths.at(i), m_plan, m_budget, m_budget->ticket(),
                                         &m_passes);
    }
}

bool PictureStore::isCurrent(const QString& path) const
{
    return m_current >= 0 && m_current < int(m_paths.size()) && m_paths.at(m_current) == path;
}

PictureStore::EntryPtr PictureStore::currentPrepared() const
{
    if (m_current < 0 || m_current >= int(m_ahead.size()))
        return nullptr;
    const QFuture<EntryPtr>& future = m_ahead[m_current];
    if (!future.isValid() || !future.isFinished() || future.resultCount() == 0)
        return nullptr;
    return future.result();
}

PictureStore::EntryPtr PictureStore::preparedFor(const QString& path, const FileStamp& stamp)
{
    if (!isCurrent(path))
        return nullptr;
    // A copy: the run may move on while events are handled.
    const QFuture<EntryPtr> future = m_ahead[m_current];
    if (!future.isValid() || future.isCanceled())
        return nullptr;
    await(future);
    if (future.isCanceled() || future.resultCount() == 0)
        return nullptr;
    const EntryPtr entry = future.result();
    return entry && stamp.valid() && entry->stamp == stamp ? entry : nullptr;
}

// Draws and encodes the passes from the width on, at most count of them,
// at once on the pool's threads, as far as the budget has room for them now
// and up to a size drawn already. Returns the widths drawn.
std::vector<float> PictureStore::drawPasses(Entry& entry, BudgetShare& share, float width, int count,
                                            QThreadPool* passes)
{
    const QSize full = entry.decoded.fullSize;
    std::vector<float> widths;
    for (float pass = width; int(widths.size()) < count && !entry.find(pass); pass = nextPassWidth(pass)) {
        // Never waits: what the budget has no room for, the GUI thread draws itself.
        if (!share.grow(2 * drawnBytes(previewSize(pass, full.width(), full.height()))))
            break;
        widths.push_back(pass);
        if (isLastPass(pass))
            break;
    }
    if (widths.empty())
        return widths;
    struct Pass {
        QImage drawn;
        QByteArray bytes;
        std::exception_ptr error;
    };
    const DecodedPicture decoded = entry.decoded;
    const QByteArray format = entry.format;
    const auto draw = [decoded, format](float pass) {
        Pass result;
        try {
            result.drawn = Entry::render(decoded, pass);
            if (!format.isEmpty() && !result.drawn.isNull())
                result.bytes = EncodePicture(result.drawn, format);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    const std::vector<Pass> done = QtConcurrent::blockingMapped<std::vector<Pass>>(passes, widths, draw);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (done[i].error)
            std::rethrow_exception(done[i].error);
        entry.keep(widths[i], done[i].drawn);
        if (!done[i].bytes.isNull())
            entry.encoded[Entry::sizeFor(decoded, widths[i])] = done[i].bytes;
    }
    return widths;
}

// The size limit's passes, walked as the run walks them, from the file
// written at the user's width. They are drawn and encoded in batches on
// several threads: as many as the last file's size suggests, and at least
// twice as many each time, so that little work is done in vain; what the
// walk doesn't reach is let go.
void PictureStore::preparePasses(Entry& entry, BudgetShare& share, const ShrinkPlan& plan, qint64 written,
                                 QThreadPool* passes)
{
    float width = plan.limit->startWidth;
    float writtenWidth = plan.userWidth;
    int batch = 1;
    std::deque<float> ahead; // drawn in a batch, not reached yet
    runLimitPasses([&width] { return width; },
                   [&](float next) {
                       width = next;
                       if (!ahead.empty() && ahead.front() == width) {
                           ahead.pop_front();
                       } else if (!entry.find(width)) {
                           batch = std::max(batch, likelyPasses(width, writtenWidth, written, plan.limit->limitKb));
                           const std::vector<float> drawn = drawPasses(entry, share, width, batch, passes);
                           if (drawn.empty())
                               return false;
                           ahead.assign(drawn.begin() + 1, drawn.end());
                           batch *= 2;
                       }
                       written = entry.encode(width);
                       writtenWidth = width;
                       return true;
                   },
                   [&] { return fitsLimit(written, plan.limit->limitKb); });
    for (const float unused : ahead)
        entry.forget(unused);
}

// Runs on a worker thread: decodes the picture and draws and encodes it at
// each width the run will write, stopping where the written size would fit
// the limit, as the run itself does, or where the budget has no room for the
// next pass. Then only the drawn versions are kept, and they count against
// the budget until the run lets them go. A picture whose first steps don't
// fit the budget, and any failure, leave the work to the GUI thread, which
// then meets the error at the step where it belongs.
PictureStore::EntryPtr PictureStore::prepare(const QString& path, const ShrinkPlan& plan,
                                             std::shared_ptr<PreparingBudget> budget, quint64 ticket,
                                             QThreadPool* passes)
{
    std::unique_ptr<BudgetShare> share;
    bool turnTaken = false;
    // The picture's turn comes once its header tells what it will take.
    auto takeShare = [&](const PictureHeader& header) {
        turnTaken = true;
        share = std::make_unique<BudgetShare>(budget, ticket, firstBytes(header, plan));
        return share->held();
    };
    // One that fails before its header is read still passes its turn.
    const auto passTurn = qScopeGuard([&] {
        if (!turnTaken)
            BudgetShare(budget, ticket, 0);
    });
    try {
        auto entry = std::make_shared<Entry>();
        entry->stamp = stampOf(path);
        entry->decoded = DecodePicture(path, widestOf(plan), takeShare);
        entry->format = encoderForPath(path);

        const qint64 written = entry->encode(plan.userWidth);
        if (plan.limit) {
            entry->draw(plan.limit->startWidth);
            preparePasses(*entry, *share, plan, written, passes);
        }
        // The decode goes; the user's width stands in for it.
        entry->decoded.image = entry->drawn[entry->order.front()];
        entry->onlyDrawn = true;
        share->shrinkTo(entry->heldBytes());
        entry->share = std::move(share);
        return entry;
    } catch (...) {
        return nullptr;
    }
}
