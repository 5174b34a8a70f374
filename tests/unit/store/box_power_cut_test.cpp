// Power cuts, played by the fault-injecting file layer in front of the system's: the box must
// keep exactly what its README promises.
#include "platform/file/fault_file_layer.h"
#include "store/box.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Contents = std::map<QString, QString>;
using Unflushed = FaultFileLayer::Unflushed;

const QString kName = QStringLiteral("walk");

// The fault layer serves every file call while it lives.
class LayerInFront
{
public:
    explicit LayerInFront(FileLayer &layer) : m_previous(NativeFs::setLayer(&layer)) {}
    ~LayerInFront() { NativeFs::setLayer(m_previous); }
    LayerInFront(const LayerInFront &) = delete;
    LayerInFront &operator=(const LayerInFront &) = delete;

private:
    FileLayer *m_previous;
};

// A folder on a memory file system where there is one: a walk flushes hundreds of times.
std::unique_ptr<QTemporaryDir> scratchFolder()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    if (info.isDir() && info.isWritable())
        return std::make_unique<QTemporaryDir>(shm + QStringLiteral("/box-power-cut-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

Contents contentsOf(const Box &box)
{
    Contents out;
    for (const auto &[key, entry] : box.entries())
        out[QString::fromUtf8(key.str)] = entry.value.toString();
    return out;
}

QString show(const Contents &contents)
{
    QStringList parts;
    for (const auto &[key, value] : contents)
        parts << key + QLatin1Char('=') + (value.size() > 12 ? value.left(12) + QStringLiteral("…") : value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Runs the workload against a box and keeps, beside the contents the box acknowledged, every
// state a power cut may leave: the one at the last durable return, each one since (a batch's
// frames land in order, so each of its beginnings too), and the one of the operation the cut
// interrupted.
class Walk
{
public:
    Walk(const QString &folder, const FaultFileLayer &layer) : m_folder(folder), m_layer(layer)
    {
        Box::OpenResult r = Box::openSync(kName, m_folder);
        m_box = r.box;
        m_stopped = !m_box;
        m_allowed.push_back(m_contents);
    }
    ~Walk()
    {
        if (m_box)
            m_box->close();
    }

    void put(const QString &key, const QString &value)
    {
        const quint64 superseded = m_box ? m_box->supersededCount() : 0;
        change([&] { return m_box->put(key, value); }, [&](Contents &c) { c[key] = value; });
        // A compaction the put started, run to its end with the power still on, made it durable.
        durable(!m_stopped && m_box->supersededCount() < superseded && !m_layer.powerLost());
    }
    void putMany(const Contents &entries)
    {
        QList<std::pair<BoxKey, BoxValue>> list;
        Contents partial = m_contents;
        std::vector<Contents> beginnings;
        for (const auto &[key, value] : entries) {
            list.append({BoxKey::fromString(key), BoxValue::fromString(value)});
            partial[key] = value;
            beginnings.push_back(partial);
        }
        beginnings.pop_back(); // the whole batch is the change itself
        if (!m_stopped)
            m_allowed.insert(m_allowed.end(), beginnings.begin(), beginnings.end());
        change([&] { return m_box->putMany(list); },
               [&](Contents &c) {
                   for (const auto &[key, value] : entries)
                       c[key] = value;
               });
    }
    void remove(const QString &key)
    {
        change([&] { return m_box->remove(BoxKey::fromString(key)); }, [&](Contents &c) { c.erase(key); });
    }
    void clear()
    {
        change([&] { return m_box->clear(); }, [](Contents &c) { c.clear(); });
        durable(!m_stopped);
    }
    void flush() { durable(run([&] { return m_box->flush(); })); }
    void compact() { durable(run([&] { return m_box->compact(); })); }
    void reopen()
    {
        if (m_stopped)
            return;
        const BoxStatus closed = m_box->close();
        m_box.reset();
        durable(bool(closed));
        if (!closed) {
            m_stopped = true;
            return;
        }
        Box::OpenResult r = Box::openSync(kName, m_folder);
        m_box = r.box;
        m_stopped = !m_box;
    }

    bool stopped() const { return m_stopped; }
    // The states a power cut may leave, oldest first: the last durable one, then each one since.
    const std::vector<Contents> &allowed() const { return m_allowed; }
    // What the last operation would have made, had the cut not interrupted it.
    const std::optional<Contents> &interrupted() const { return m_interrupted; }
    const Contents &acknowledged() const { return m_contents; }

private:
    bool run(const std::function<BoxStatus()> &operation)
    {
        if (m_stopped)
            return false;
        m_stopped = !operation();
        return !m_stopped;
    }
    void change(const std::function<BoxStatus()> &operation, const std::function<void(Contents &)> &effect)
    {
        if (m_stopped)
            return;
        Contents after = m_contents;
        effect(after);
        if (!run(operation)) {
            m_interrupted = after;
            return;
        }
        m_contents = after;
        m_allowed.push_back(m_contents);
    }
    void durable(bool reached)
    {
        if (reached)
            m_allowed.assign(1, m_contents);
    }

    QString m_folder;
    const FaultFileLayer &m_layer;
    std::shared_ptr<Box> m_box;
    bool m_stopped = false;
    Contents m_contents;
    std::vector<Contents> m_allowed;
    std::optional<Contents> m_interrupted;
};

// Puts, removals, a batch, a clear, flushes, an explicit and an automatic compaction, reopens,
// and values long enough to cross sector boundaries.
void workload(Walk &w)
{
    const QString longText = QString(1300, QLatin1Char('r')) + QStringLiteral("end");
    w.put(QStringLiteral("favorites"), QStringLiteral("1,2"));
    w.put(QStringLiteral("pin"), QStringLiteral("0000"));
    w.flush();
    w.clear(); // what was durable must not come back
    w.put(QStringLiteral("favorites"), QStringLiteral("7"));
    w.put(QStringLiteral("pin"), QStringLiteral("1234"));
    w.putMany({{QStringLiteral("resume-1"), QStringLiteral("30")},
               {QStringLiteral("resume-2"), QStringLiteral("40")},
               {QStringLiteral("playlists"), longText}});
    w.flush();
    w.remove(QStringLiteral("resume-1"));
    w.put(QStringLiteral("favorites"), QStringLiteral("7,9"));
    w.compact();
    w.put(QStringLiteral("resume-2"), QStringLiteral("45"));
    w.remove(QStringLiteral("pin"));
    w.put(QStringLiteral("playlists"), longText + QStringLiteral("!"));
    w.reopen();
    for (int i = 0; i < 63; ++i) // the 61st replacement starts a compaction
        w.put(QStringLiteral("resume-3"), QString::number(i));
    w.remove(QStringLiteral("playlists"));
    w.put(QStringLiteral("pin"), QStringLiteral("9999"));
    w.flush();
    w.put(QStringLiteral("favorites"), QStringLiteral("7,9,11"));
}

// Cuts the power before every change the workload makes, in each way unflushed changes may end,
// then restarts and reopens. Returns every way the box broke its promise: it must open, hold
// exactly the last durable state when all unflushed changes are dropped, the newest acknowledged
// one (or the interrupted one's) when all are kept, one of the states in between otherwise, and
// take new writes after the repair.
struct WalkResult {
    std::uint64_t changes = 0;
    int compactionCuts = 0; // cuts that fell inside a compaction
    std::vector<std::string> broken;
};

WalkResult walkEveryCut(const std::function<void(FaultFileLayer &)> &prepare)
{
    WalkResult result;
    {
        auto folder = scratchFolder();
        FaultFileLayer layer(NativeFs::systemLayer());
        prepare(layer);
        LayerInFront inFront(layer);
        Walk whole(folder->path(), layer);
        workload(whole);
        if (whole.stopped())
            result.broken.push_back("the workload failed without a cut");
        result.changes = layer.changes();
    }

    const Unflushed ways[] = {Unflushed::Dropped, Unflushed::Kept, Unflushed::Torn, Unflushed::Mixed};
    for (std::uint64_t cut = 0; cut <= result.changes; ++cut) {
        for (Unflushed way : ways) {
            auto broken = [&](const QString &what) {
                result.broken.push_back(QStringLiteral("cut before change %1, unflushed changes %2: %3")
                                            .arg(cut)
                                            .arg(int(way))
                                            .arg(what)
                                            .toStdString());
            };
            auto folder = scratchFolder();
            FaultFileLayer layer(NativeFs::systemLayer());
            prepare(layer);
            LayerInFront inFront(layer);
            std::vector<Contents> allowed;
            Contents acknowledged;
            std::optional<Contents> interrupted;
            {
                layer.cutPowerAt(cut);
                Walk walk(folder->path(), layer);
                workload(walk);
                allowed = walk.allowed();
                acknowledged = walk.acknowledged();
                interrupted = walk.interrupted();
            }
            result.compactionCuts += QFileInfo::exists(folder->filePath(kName + QStringLiteral(".hivec"))) ? 1 : 0;
            if (!layer.restart(way, std::uint32_t(cut))) {
                broken(QStringLiteral("the restart could not rewrite the files"));
                continue;
            }

            testing::internal::CaptureStderr();
            Box::OpenResult r = Box::openSync(kName, folder->path());
            const std::string said = testing::internal::GetCapturedStderr();
            if (!r.box) {
                broken(QStringLiteral("the box did not open: ") + r.error);
                continue;
            }
            if (!said.empty() && said != "Recovering corrupted box.\n")
                broken(QStringLiteral("the open said ") + QString::fromStdString(said));
            const Contents found = contentsOf(*r.box);
            std::vector<Contents> possible = allowed;
            if (interrupted)
                possible.push_back(*interrupted);
            if (way == Unflushed::Dropped && found != allowed.front())
                broken(show(found) + QStringLiteral(" instead of the durable ") + show(allowed.front()));
            else if (way == Unflushed::Kept && found != acknowledged && found != interrupted)
                broken(show(found) + QStringLiteral(" instead of the acknowledged ") + show(acknowledged));
            else if (std::find(possible.begin(), possible.end(), found) == possible.end())
                broken(show(found) + QStringLiteral(" is none of the %1 states allowed since ").arg(possible.size())
                       + show(allowed.front()));

            Contents expected = found;
            expected[QStringLiteral("after")] = QStringLiteral("restart");
            const bool wrote = r.box->put(QStringLiteral("after"), QStringLiteral("restart")) && r.box->close();
            r = Box::openSync(kName, folder->path());
            if (!wrote || !r.box || contentsOf(*r.box) != expected)
                broken(QStringLiteral("a write after the repair did not stay"));
            if (r.box)
                r.box->close();
        }
    }
    return result;
}

} // namespace

TEST(BoxPowerCutTest, EveryCutPointLeavesAPromisedState)
{
    const WalkResult walk = walkEveryCut([](FaultFileLayer &) {});
    EXPECT_GT(walk.changes, 80u);
    EXPECT_GT(walk.compactionCuts, 0);
    EXPECT_TRUE(walk.broken.empty()) << walk.broken.size() << " broken promises, the first: " << walk.broken.front();
}

// The same walk catches a store that trusts a disk whose flushes claim to save and do not.
TEST(BoxPowerCutTest, WalkCatchesFlushesThatSaveNothing)
{
    const WalkResult walk = walkEveryCut([](FaultFileLayer &layer) { layer.setFlushesLie(true); });
    EXPECT_FALSE(walk.broken.empty());
}

// A disk that cannot save: every durable operation says so, the box keeps working on what it
// has, and a power cut then loses what was never saved (and nothing else).
TEST(BoxPowerCutTest, FailedFlushesAreReportedAsFailures)
{
    auto folder = scratchFolder();
    FaultFileLayer layer(NativeFs::systemLayer());
    LayerInFront inFront(layer);
    Box::OpenResult r = Box::openSync(kName, folder->path());
    ASSERT_TRUE(r.box) << r.error.toStdString();
    std::shared_ptr<Box> box = r.box;
    ASSERT_TRUE(box->put(QStringLiteral("saved"), QStringLiteral("yes")));
    ASSERT_TRUE(box->flush());

    layer.setFlushesFail(true);
    ASSERT_TRUE(box->put(QStringLiteral("unsaved"), QStringLiteral("1")));
    ASSERT_TRUE(box->put(QStringLiteral("saved"), QStringLiteral("replaced")));
    const std::pair<const char *, std::function<BoxStatus()>> durableOperations[] = {
        {"flush", [&] { return box->flush(); }},
        {"compact", [&] { return box->compact(); }},
    };
    for (const auto &[what, operation] : durableOperations) {
        const BoxStatus status = operation();
        EXPECT_FALSE(status.ok) << what;
        EXPECT_TRUE(status.error.contains(QStringLiteral("input/output error"))) << what << ": " << status.error.toStdString();
    }
    // The failed compaction left the box file and the index as they were.
    EXPECT_FALSE(QFileInfo::exists(folder->filePath(kName + QStringLiteral(".hivec"))));
    EXPECT_EQ(contentsOf(*box), (Contents{{QStringLiteral("saved"), QStringLiteral("replaced")}, {QStringLiteral("unsaved"), QStringLiteral("1")}}));
    ASSERT_TRUE(box->put(QStringLiteral("later"), QStringLiteral("2")));
    EXPECT_EQ(box->get(QStringLiteral("later"))->toString(), QStringLiteral("2"));
    EXPECT_FALSE(box->close().ok);

    ASSERT_TRUE(layer.restart(Unflushed::Dropped));
    layer.setFlushesFail(false);
    r = Box::openSync(kName, folder->path());
    ASSERT_TRUE(r.box) << r.error.toStdString();
    EXPECT_EQ(contentsOf(*r.box), (Contents{{QStringLiteral("saved"), QStringLiteral("yes")}}));

    // A clear that cannot be saved is no success either, though the box is empty from then on.
    layer.setFlushesFail(true);
    const BoxStatus cleared = r.box->clear();
    EXPECT_FALSE(cleared.ok);
    EXPECT_EQ(r.box->size(), 0);
    r.box->close();
}
