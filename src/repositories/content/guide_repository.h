#pragma once

#include "models/channel_model.h"
#include "repositories/content/guide_builder.h"
#include "repositories/content/guide_store.h"
#include "shared/net/http_client.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

#include <memory>

#include <qcoro/qcorotask.h>

struct ProgramGuide;

namespace GuideKeys {
// Data box: the guide address a person entered for the playlist; it replaces the playlist's own.
inline constexpr const char *guideUrl = "guide-url";
} // namespace GuideKeys

// The programme guide of the active M3U playlist: read from its XMLTV guides (the playlist
// header's and the one a person entered), kept per playlist in a cache file beside the store,
// and turned into the programme lists the screens show.
//
// Threading: UI thread. Downloading, inflating, parsing and writing the cache run on a worker
// thread; the network side only reads while the worker keeps up, so memory stays bounded.
// Lifetime: owned by ContentRepository; a later prepare() supersedes an earlier one.
class GuideRepository : public QObject
{
    Q_OBJECT
public:
    GuideRepository();
    ~GuideRepository() override;

    // Starts preparing the guide of the playlist just loaded from its sources (the entered
    // address, else the playlist's own): the cache when it is fresh (made for these sources and
    // channels, within the refresh period), else a download. Returns at once; programsOf waits
    // for it. No usable source means no guide.
    void prepare(const QString &playlistId, const QString &entered, const QStringList &playlistGuides,
        const ChannelModelList &channels, bool forceDownload = false);
    // Drops the guide in use (a playlist without one is being activated).
    void reset();
    // A channel's programmes once the guide is ready.
    QCoro::Task<ProgramGuide> programsOf(ChannelModelPtr channel);
    // From the guide in use as it stands: empty without a guide or a match.
    ProgramGuide programsNow(const ChannelModel &channel, qint64 now) const;
    bool loading() const { return m_loading; }
    std::shared_ptr<const GuideStore> store() const { return m_store; }

    // The guide address a person entered for the active playlist (its data box); empty when none.
    static QString enteredAddress();
    // Stores the entered address for the active playlist (playlistId). A changed one drops the
    // playlist's cache, made from other sources, and the guide in use loads again from the new
    // sources. The caller has checked it with acceptsAddress.
    void setEnteredAddress(const QString &playlistId, const QString &address);
    // What a person may enter: nothing (the playlist's own guides) or http(s) addresses,
    // comma-separated.
    static bool acceptsAddress(const QString &text);

    // Removes every playlist's guide cache (the settings' cache wipe).
    void clearCaches();
    // The next start downloads the guide again (the content refresh); the cache stays until a
    // new one is written.
    void markStale();

    // --- the rules, pure
    static QString cachePath(const QString &dataDir, const QString &playlistId);
    // The guide addresses: the entered one when set, else the playlist's (each may list several,
    // comma-separated); http(s) only, each once.
    static QStringList sources(const QString &entered, const QStringList &playlistGuides);
    static GuideWanted wanted(const ChannelModelList &channels);
    static quint64 fingerprint(const QStringList &sources, const ChannelModelList &channels);
    // A cache saved at savedAt serves until the period (days; 0 = never) has passed.
    static bool isFresh(qint64 savedAt, qint64 now, int periodDays);
    // The programme list of a channel from a guide, with the one on air and the archive marks
    // of its catch-up window.
    static ProgramGuide programsFrom(const GuideStore &store, const ChannelModel &channel, qint64 now);

    static constexpr qint64 keepDays = 7;

signals:
    void guideChanged();

private:
    QCoro::Task<void> run(quint64 generation, QString path, QStringList sources, ChannelModelList channels,
        bool forceDownload);
    void install(std::shared_ptr<const GuideStore> store);
    void cancelTransfer();

    HttpClient m_client;
    QThreadPool m_pool;
    std::function<void()> m_cancel; // ends the transfer in progress
    std::shared_ptr<const GuideStore> m_store;
    // What the last prepare was given, to prepare again when the entered address changes.
    QString m_playlistId;
    QStringList m_playlistGuides;
    ChannelModelList m_channels;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_stale = false;
};
