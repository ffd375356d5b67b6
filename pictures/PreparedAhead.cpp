#include "PreparedAhead.h"

#include "PreparingBudget.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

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

// One pass drawn and encoded on a thread of the passes pool.
struct Pass {
    QImage drawn;
    QByteArray bytes;
};

// Draws and encodes the passes from the width on, at most count of them,
// at once on the pool's threads, as far as the budget has room for them now
// and up to a size drawn already. Returns the widths drawn.
std::vector<float> drawPasses(PictureEntry& entry, BudgetShare& share, float width, int count, QThreadPool* passes)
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
    const DecodedPicture decoded = entry.decoded;
    const QByteArray format = entry.format;
    const auto draw = [decoded, format](float pass) {
        return outcomeOf([&] {
            Pass result;
            result.drawn = PictureEntry::render(decoded, pass);
            if (!format.isEmpty() && !result.drawn.isNull())
                result.bytes = EncodePicture(result.drawn, format);
            return result;
        });
    };
    std::vector<Outcome<Pass>> done = QtConcurrent::blockingMapped<std::vector<Outcome<Pass>>>(passes, widths, draw);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const Pass pass = done[i].take();
        entry.keep(widths[i], pass.drawn);
        if (!pass.bytes.isNull())
            entry.encoded[PictureEntry::sizeFor(decoded, widths[i])] = pass.bytes;
    }
    return widths;
}

// The size limit's passes, walked as the run walks them, from the file
// written at the user's width. They are drawn and encoded in batches on
// several threads: as many as the last file's size suggests, and at least
// twice as many each time, so that little work is done in vain; what the
// walk doesn't reach is let go.
void preparePasses(PictureEntry& entry, BudgetShare& share, const ShrinkPlan& plan, qint64 written,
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

} // namespace

double widestOf(const ShrinkPlan& plan)
{
    return plan.limit ? std::max<double>(plan.userWidth, plan.limit->startWidth) : plan.userWidth;
}

Outcome<PictureEntryPtr> prepareAhead(const QString& path, const ShrinkPlan& plan,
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
    return outcomeOf([&]() -> PictureEntryPtr {
        auto entry = std::make_shared<PictureEntry>();
        entry->stamp = stampOf(path);
        try {
            entry->decoded = DecodePicture(path, widestOf(plan), takeShare);
        } catch (const DecodeDeclined&) {
            return nullptr; // beyond the budget: the GUI thread draws it itself
        }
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
    });
}
