#pragma once
// The preview's pictures, kept so that a file is decoded once however often
// it is drawn; and the shrink run's next pictures prepared ahead on worker
// threads. The GUI thread still takes every visible step itself; what it
// finds prepared only saves it the work. Its own decodes, drawings and
// encodings run on a thread of the store, and the caller's wait function
// decides what the GUI thread does meanwhile.

#include "FileStamp.h"
#include "PictureEntry.h"
#include "PreparedAhead.h"

#include <QFuture>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <vector>

class PreparingBudget;

// A preview: the picture it was drawn from, and the picture scaled to the
// output width by the preview's rule.
struct Preview {
    QImage source;
    QImage scaled;
};

class PictureStore {
public:
    // Called on the GUI thread with work running on another thread; returns
    // once the work is finished, or throws to give up waiting for it.
    using WaitFor = std::function<void(const QFuture<void>& work)>;

    // Without a wait function the GUI thread simply blocks until the work is done.
    explicit PictureStore(WaitFor waitFor = {});
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // The file's picture scaled to the width: one factor, width / the
    // picture's width, for both sides, each rounded half to even. Throws as
    // DecodePicture and CreateThumbnail do. A drawing of another size kept
    // from before is let go before a new one is drawn, and beforeDrawing, when
    // given, is called then, once the picture is decoded: the caller can let
    // its own copies go.
    Preview preview(const QString& path, float width, const std::function<void()>& beforeDrawing = {});

    // Writes the picture as SavePicture does. When it is the current entry's
    // picture as drawn ahead, unchanged, the encoding made ahead is written;
    // otherwise it is encoded on the store's thread meanwhile. The picture is
    // taken as it is at the call. Throws as SavePicture does, and whatever
    // the wait function throws.
    void save(QImage picture, const QString& path);

    // A decode of the file on the store's thread, for showing only: a picture
    // larger than the screen in both directions comes reduced, still covering it.
    QImage decodeForDisplay(const QString& path, const QSize& screen);

    // A run starts on these entries: the ones ahead are prepared by the plan.
    void beginRun(const QStringList& paths, const ShrinkPlan& plan);
    // The run has reached entry index: earlier ones are let go. The entry's
    // file is taken as it is now for the whole entry, also when the run
    // replaces it meanwhile (a picture shrunk inside its own target folder).
    void reachEntry(int index);
    // The run is over: nothing more is prepared or kept for it.
    void endRun();

    // What the run's pictures prepared ahead hold of their budget now.
    qint64 preparedBytes() const;

private:
    template <typename Work>
    auto onOwnThread(Work work);
    PictureEntryPtr preparedFor(const QString& path, const FileStamp& stamp);
    PictureEntryPtr currentPrepared() const;
    // True when the run has reached the entry of that path.
    bool isCurrent(const QString& path) const;
    void scheduleFrom(int index);

    WaitFor m_waitFor;
    PictureEntryPtr m_last; // the picture the GUI decoded last, for the next preview
    QThreadPool m_pool;
    QThreadPool m_own; // the GUI's own steps, never queued behind the pictures ahead
    // A picture's size-limit passes drawn at once; not Qt's global pool, whose
    // threads the GUI thread's own smooth scaling waits for.
    QThreadPool m_passes;
    QStringList m_paths;
    ShrinkPlan m_plan;
    std::vector<QFuture<Outcome<PictureEntryPtr>>> m_ahead;
    std::shared_ptr<PreparingBudget> m_budget;
    int m_current = -1;
    FileStamp m_currentStamp; // the current entry's file as the run reached it
};
