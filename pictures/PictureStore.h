#pragma once
// The preview's pictures, kept so that a file is decoded once however often
// it is drawn; and the shrink run's next pictures prepared ahead on worker
// threads: decoded, drawn at every width the run will write, and encoded.
// The GUI thread still takes every visible step itself; what it finds
// prepared only saves it the work. Its own decodes, drawings and encodings
// run on a thread of the store while the GUI thread handles the window's
// events, so the window stays live however long a picture takes.

#include "Picture.h"
#include "ShrinkRules.h"

#include <QFuture>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BudgetShare;
class PreparingBudget;

// What identifies a file's content well enough to reuse its decode.
struct FileStamp {
    QString path;
    qint64 size = -1;
    qint64 modifiedNs = -1;

    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp& other) const
    {
        return path == other.path && size == other.size && modifiedNs == other.modifiedNs;
    }
};

FileStamp stampOf(const QString& path);

// What a run draws of every picture: the user's width and, with a size
// limit, the limit's start width and every pass the written size calls for.
struct ShrinkPlan {
    float userWidth = 0;
    std::optional<SizeLimit> limit;
};

// A preview: the picture it was drawn from, and the picture scaled to the
// output width by the preview's rule.
struct Preview {
    QImage source;
    QImage scaled;
};

class PictureStore {
public:
    PictureStore();
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // The file's picture scaled to the width: one factor, width / the
    // picture's width, for both sides, each rounded half to even. Throws as
    // DecodePicture and CreateThumbnail do.
    Preview preview(const QString& path, float width);

    // Writes the picture as SavePicture does. When it is the current entry's
    // picture as drawn ahead, unchanged, the encoding made ahead is written;
    // otherwise it is encoded on the store's thread meanwhile. The picture is
    // taken as it is at the call, whatever the events handled during the
    // encoding change. Throws as SavePicture does, and StopSignal when the
    // window is closed during the encoding.
    void save(QImage picture, const QString& path);

    // A run starts on these entries: the ones ahead are prepared by the plan.
    void beginRun(const QStringList& paths, const ShrinkPlan& plan);
    // The run has reached entry index: earlier ones are let go.
    void reachEntry(int index);
    // The run is over: nothing more is prepared or kept for it.
    void endRun();

    // What the run's pictures prepared ahead hold of their budget now.
    qint64 preparedBytes() const;

    // For tests: runs on the GUI thread at each turn of a wait for a worker.
    std::function<void()> onWaiting;

private:
    struct Entry;
    using EntryPtr = std::shared_ptr<Entry>;

    static EntryPtr prepare(const QString& path, const ShrinkPlan& plan,
                            std::shared_ptr<PreparingBudget> budget, quint64 ticket, QThreadPool* passes);
    static void preparePasses(Entry& entry, BudgetShare& share, const ShrinkPlan& plan, qint64 written,
                              QThreadPool* passes);
    static std::vector<float> drawPasses(Entry& entry, BudgetShare& share, float width, int count, QThreadPool* passes);
    EntryPtr preparedFor(const QString& path, const FileStamp& stamp);
    EntryPtr currentPrepared() const;
    // True when the run has reached the entry of that path.
    bool isCurrent(const QString& path) const;
    void scheduleFrom(int index);
    template <typename T>
    void await(const QFuture<T>& future);
    template <typename Work>
    auto onOwnThread(Work work);

    EntryPtr m_last; // the picture the GUI decoded last, for the next preview
    QThreadPool m_pool;
    QThreadPool m_own; // the GUI's own steps, never queued behind the pictures ahead
    // A picture's size-limit passes drawn at once; not Qt's global pool, whose
    // threads the GUI thread's own smooth scaling waits for.
    QThreadPool m_passes;
    QStringList m_paths;
    ShrinkPlan m_plan;
    std::vector<QFuture<EntryPtr>> m_ahead;
    std::shared_ptr<PreparingBudget> m_budget;
    int m_current = -1;
};
