#pragma once
// The shrink run's next pictures, prepared on worker threads while the run
// is busy with the current one: decoded, drawn at every width the run will
// write, and encoded, within the preparing budget.

#include "PictureEntry.h"
#include "ShrinkRules.h"
#include "WorkerOutcome.h"

#include <QString>

#include <memory>
#include <optional>

class PreparingBudget;
class QThreadPool;

// What a run draws of every picture: the user's width and, with a size
// limit, the limit's start width and every pass the written size calls for.
struct ShrinkPlan {
    float userWidth = 0;
    std::optional<SizeLimit> limit;
};

// The largest width a run with this plan draws.
double widestOf(const ShrinkPlan& plan);

// Runs on a worker thread: decodes the picture and draws and encodes it at
// each width the run will write, stopping where the written size would fit
// the limit, as the run itself does, or where the budget has no room for the
// next pass. Then only the drawn versions are kept, and they count against
// the budget until the run lets them go. The picture's turn at the budget is
// its ticket. Size-limit passes are drawn in batches on the passes pool.
// A picture whose first steps don't fit the budget hands back nothing; an
// error is handed back for the GUI thread to meet at its own step.
Outcome<PictureEntryPtr> prepareAhead(const QString& path, const ShrinkPlan& plan,
                                      std::shared_ptr<PreparingBudget> budget, quint64 ticket,
                                      QThreadPool* passes);
